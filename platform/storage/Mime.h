// Icon sizes and the limits of file types.
#pragma once

#include "platform/support/SupportDefs.h"

enum icon_size : int32 {
    B_MINI_ICON = 16,
    B_LARGE_ICON = 32,
};

constexpr int32 B_MIME_TYPE_LENGTH = 256;
