// Basic types and status codes of the platform layer.
//
// Status codes follow the platform's convention: B_OK is zero, every error is negative. Errors that
// come from the C library are the negated errno value, so a status always maps back to a precise
// system message (see StatusText).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;
typedef uint32 type_code;

enum : status_t {
    B_OK = 0,
    B_NO_ERROR = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -ENOMEM,
    B_BAD_VALUE = -EINVAL,
    B_ENTRY_NOT_FOUND = -ENOENT,
    B_PERMISSION_DENIED = -EACCES,
    B_NOT_ALLOWED = -EPERM,
    B_FILE_EXISTS = -EEXIST,
    B_NAME_TOO_LONG = -ENAMETOOLONG,
    B_NOT_A_DIRECTORY = -ENOTDIR,
    B_IS_A_DIRECTORY = -EISDIR,
    B_DEVICE_FULL = -ENOSPC,
    B_READ_ONLY_DEVICE = -EROFS,
    B_IO_ERROR = -EIO,
    B_LINK_LIMIT = -ELOOP,
    B_BUSY = -EBUSY,
    B_TIMED_OUT = -ETIMEDOUT,
    B_WOULD_BLOCK = -EWOULDBLOCK,
    B_UNSUPPORTED = -ENOTSUP,
    // Codes of our own, outside the errno range.
    B_NO_INIT = -100000,
    B_BAD_INDEX,
    B_BAD_TYPE,
    B_NAME_NOT_FOUND,
    B_NO_TRANSLATOR,
    B_ILLEGAL_DATA,
    B_BAD_DATA,
    B_MISMATCHED_VALUES,
    B_BAD_PORT_ID,
};

// The status of the last failing C library call.
inline status_t B_FROM_POSIX_ERROR(int error) { return error > 0 ? -error : B_ERROR; }
inline status_t errno_status() { return B_FROM_POSIX_ERROR(errno); }

// A person-readable text for a status: the system's message for errno codes.
const char* strerror_status(status_t status);
