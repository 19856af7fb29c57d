/*
 * Answers each query from at most one GetStat() call and keeps no result, so two answers about one
 * object may reflect different moments.
 */
#include "platform/storage/BStatable.h"

bool BStatable::IsFile() const
{
    mode_t kind = KnownKind();
    // S_IFDIR ends here without GetStat(); 0 or S_IFREG still goes on to it.
    if (kind != 0 && kind != S_IFREG)
        return false;
    struct stat st;
    return GetStat(&st) == B_OK && S_ISREG(st.st_mode);
}

bool BStatable::IsDirectory() const
{
    mode_t kind = KnownKind();
    if (kind != 0 && kind != S_IFDIR)
        return false;
    struct stat st;
    return GetStat(&st) == B_OK && S_ISDIR(st.st_mode);
}

bool BStatable::IsSymLink() const
{
    struct stat st;
    // Can be true only when GetStat() describes the link itself, not its target.
    return GetStat(&st) == B_OK && S_ISLNK(st.st_mode);
}

status_t BStatable::GetSize(off_t* size) const
{
    struct stat st;
    status_t status = GetStat(&st);
    if (status == B_OK)
        *size = st.st_size;
    return status;
}

status_t BStatable::GetModificationTime(time_t* mtime) const
{
    struct stat st;
    status_t status = GetStat(&st);
    // On failure *mtime stays untouched, so the status must be checked first.
    if (status == B_OK)
        *mtime = st.st_mtime;
    return status;
}
