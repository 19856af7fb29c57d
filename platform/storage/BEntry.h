// BEntry: a named place in the file system, which may or may not hold anything.
//
// An entry is kept as an absolute path. Set with `traverse`, a symbolic link is followed to what
// it leads to and the entry names that (its canonical path); a link that leads nowhere stays the
// link itself. The entry's own stat is taken without following a link.
#pragma once

#include "platform/storage/BStatable.h"

#include <string>

class BPath;
class BDirectory;

class BEntry : public BStatable {
public:
    BEntry() = default;
    explicit BEntry(const char* path, bool traverse = false);

    status_t SetTo(const char* path, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    bool Exists() const;
    status_t GetStat(struct stat* st) const override;
    status_t GetPath(BPath* path) const;
    status_t GetParent(BEntry* parent) const;
    // Copies the leaf name into a buffer of at least B_FILE_NAME_LENGTH bytes.
    status_t GetName(char* buffer) const;

    mode_t KnownKind() const override { return fKind; }

    bool operator==(const BEntry& other) const { return fPath == other.fPath; }

private:
    friend class BDirectory;
    // `canonical`: the path holds no link, so a folder opened from it need not be resolved.
    void SetResolved(std::string path, bool canonical, mode_t kind = 0);

    std::string fPath;
    bool fCanonical = false;
    mode_t fKind = 0;
    status_t fStatus = B_NO_INIT;
};
