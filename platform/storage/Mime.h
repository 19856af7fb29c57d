// Icon sizes and the limits of file types.
#pragma once

#include "platform/support/SupportDefs.h"

enum icon_size : int32 {
    B_MINI_ICON = 16,
    B_LARGE_ICON = 32,
};

constexpr int32 B_MIME_TYPE_LENGTH = 256;
// The attribute that holds a file's type (what BNodeInfo reads and sets).
constexpr char B_MIME_TYPE_ATTRIBUTE[] = "mime_type";
