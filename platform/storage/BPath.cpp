/*
 * Keeps a path as normalized text and derives leaf, parent and longer paths from it without
 * touching the disk. Text from outside is normalized in SetTo; an entry's path arrives through
 * SetNormalized, which skips that step.
 */
#include "platform/storage/BPath.h"

#include "platform/storage/BEntry.h"
#include "platform/storage/PathText.h"

BPath::BPath(const char* path, const char* leaf)
{
    SetTo(path, leaf);
}

BPath::BPath(const BEntry* entry)
{
    SetTo(entry);
}

status_t BPath::SetTo(const char* path, const char* leaf)
{
    if (!path || !*path) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    fPath = platform::NormalizePath(path);
    if (leaf && *leaf) {
        // An absolute leaf is refused and the old path is lost as well, so a failed Append leaves
        // the object unset.
        if (leaf[0] == '/') {
            Unset();
            fStatus = B_BAD_VALUE;
            return fStatus;
        }
        fPath = platform::NormalizePath(platform::JoinPath(fPath, leaf));
    }
    fStatus = B_OK;
    return fStatus;
}

status_t BPath::SetTo(const BEntry* entry)
{
    if (!entry) {
        Unset();
        fStatus = B_BAD_VALUE;
        return fStatus;
    }
    // On success the entry fills in this object, status included; on failure its error becomes
    // this path's status.
    status_t status = entry->GetPath(this);
    if (status != B_OK) {
        Unset();
        fStatus = status;
    }
    return status;
}

void BPath::SetNormalized(const std::string& path)
{
    fPath = path;
    fStatus = B_OK;
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return nullptr;
    std::string_view leaf = platform::LeafOf(fPath);
    // Counting from the end shares fPath's own NUL: "/home/mail" has 10 bytes and its leaf 4, so
    // the pointer is at offset 6. It holds until the path changes.
    return fPath.c_str() + (fPath.size() - leaf.size());
}

status_t BPath::GetParent(BPath* parent) const
{
    if (fStatus != B_OK)
        return fStatus;
    std::string up = platform::ParentOf(fPath);
    if (up.empty())
        return B_ENTRY_NOT_FOUND;
    return parent->SetTo(up.c_str());
}

status_t BPath::Append(const char* component)
{
    if (fStatus != B_OK)
        return fStatus;
    return SetTo(fPath.c_str(), component);
}
