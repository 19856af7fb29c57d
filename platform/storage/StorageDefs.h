// Open modes and limits of the storage layer.
#pragma once

#include "platform/support/SupportDefs.h"

#include <fcntl.h>
#include <limits.h>

enum : uint32 {
    B_READ_ONLY = 0,
    B_WRITE_ONLY = 1,
    B_READ_WRITE = 2,
    B_CREATE_FILE = 0x0200,
    B_ERASE_FILE = 0x0400,
    B_FAIL_IF_EXISTS = 0x0800,
    B_OPEN_AT_END = 0x1000,
};

constexpr int32 B_FILE_NAME_LENGTH = NAME_MAX + 1;
constexpr int32 B_PATH_NAME_LENGTH = PATH_MAX;
