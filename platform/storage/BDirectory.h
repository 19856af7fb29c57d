// BDirectory: a folder and a cursor over its entries.
//
// SetTo reads the folder's names once and sorts them by name in byte order, so a listing is
// stable and the same on every file system. GetNextEntry never returns "." or "..". An
// unreadable folder lists nothing.
#pragma once

#include "platform/storage/BNode.h"

#include <string>
#include <vector>

class BEntry;

class BDirectory : public BNode {
public:
    BDirectory() = default;
    explicit BDirectory(const char* path);
    explicit BDirectory(const BEntry* entry);

    status_t SetTo(const char* path) override;
    status_t SetTo(const BEntry* entry) override;
    void Unset() override;
    // The folder's own stat, also when it was reached through a link.
    status_t GetStat(struct stat* st) const override;

    // Looks `path` up: absolute, or relative to this folder. With `traverse` a final link
    // is followed.
    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    status_t GetEntry(BEntry* entry) const;

    // B_OK and the next entry, or B_ENTRY_NOT_FOUND at the end of the listing.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t Rewind();
    int32 CountEntries() const;

    // Makes one folder level. `path` is absolute or relative to this folder.
    status_t CreateDirectory(const char* path, BDirectory* dir);

private:
    struct Item {
        std::string name;
        unsigned char type;
    };

    std::string fRealPath;
    std::vector<Item> fItems;
    size_t fNext = 0;
};
