/*
 * Holds one path as normalized text and asks the file system about it afresh on each query. SetTo
 * and GetParent both store through SetResolved, so path, canonical flag, kind and status change
 * together. Until a set succeeds, the queries hand back the stored status.
 */
#include "platform/storage/BEntry.h"

#include "platform/storage/BPath.h"
#include "platform/storage/PathText.h"
#include "platform/storage/StorageDefs.h"

#include <cstring>

BEntry::BEntry(const char* path, bool traverse)
{
    SetTo(path, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
    if (!path || !*path) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    std::string normalized = platform::ResolveDotDot(platform::NormalizePath(path));
    bool canonical = false;
    if (traverse) {
        std::string real = platform::RealPath(normalized);
        // A path that cannot be resolved stays as normalized and the call still succeeds: B_OK
        // does not mean that something exists there.
        if (!real.empty()) {
            normalized = std::move(real);
            canonical = true;
        }
    }
    SetResolved(std::move(normalized), canonical);
    return fStatus;
}

void BEntry::SetResolved(std::string path, bool canonical, mode_t kind)
{
    fPath = std::move(path);
    fCanonical = canonical;
    fKind = kind;
    fStatus = B_OK;
}

void BEntry::Unset()
{
    fPath.clear();
    fCanonical = false;
    fKind = 0;
    fStatus = B_NO_INIT;
}

bool BEntry::Exists() const
{
    struct stat st;
    // A dangling link counts as existing; a place that cannot be looked at, say for lack of
    // permission, counts as absent.
    return GetStat(&st) == B_OK;
}

status_t BEntry::GetStat(struct stat* st) const
{
    if (fStatus != B_OK)
        return fStatus;
    return lstat(fPath.c_str(), st) == 0 ? B_OK : errno_status();
}

status_t BEntry::GetPath(BPath* path) const
{
    if (fStatus != B_OK)
        return fStatus;
    // An entry's path is normalized whenever it is set.
    path->SetNormalized(fPath);
    return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
    if (fStatus != B_OK)
        return fStatus;
    std::string up = platform::ParentOf(fPath);
    if (up.empty())
        return B_ENTRY_NOT_FOUND;
    // What lies above a link-free path is link-free too, so the flag carries over, while the kind
    // drops to 0.
    parent->SetResolved(std::move(up), fCanonical);
    return B_OK;
}

status_t BEntry::GetName(char* buffer) const
{
    if (fStatus != B_OK)
        return fStatus;
    std::string_view leaf = platform::LeafOf(fPath);
    // The longest leaf accepted is B_FILE_NAME_LENGTH - 1 bytes, which leaves room for the NUL.
    if (leaf.size() >= size_t(B_FILE_NAME_LENGTH))
        return B_NAME_TOO_LONG;
    std::memcpy(buffer, leaf.data(), leaf.size());
    buffer[leaf.size()] = 0;
    return B_OK;
}
