// How attribute names map onto extended attributes (namespace platform: not for the system's
// code). Shared by the nodes and the files written whole, so both name an attribute alike.
#pragma once

#include "platform/support/SupportDefs.h"

#include <cerrno>
#include <string>

namespace platform {

// An attribute lives in the user's namespace of extended attributes.
inline std::string AttributeKey(const char* name)
{
    return std::string("user.") + name;
}

// The status for the errno of a failed attribute call.
inline status_t AttributeStatus()
{
    // A file system without extended attributes is no error of the caller's.
    if (errno == ENOTSUP || errno == EOPNOTSUPP)
        return B_UNSUPPORTED;
    if (errno == ENODATA)
        return B_ENTRY_NOT_FOUND;
    return errno_status();
}

} // namespace platform
