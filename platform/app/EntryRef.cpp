/*
 * Takes the last component from a ref's path and builds refs for entries that exist.
 */
#include "platform/app/EntryRef.h"

#include "platform/storage/PathText.h"

#include <sys/stat.h>

const char* entry_ref::Name() const
{
    // "/a/b" gives "b"; a path ending in a slash gives an empty name.
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
    if (!path || !*path || !ref)
        return B_BAD_VALUE;
    std::string absolute = platform::NormalizePath(path);
    struct stat st;
    if (lstat(absolute.c_str(), &st) != 0)
        return errno_status();
    ref->path = absolute;
    return B_OK;
}
