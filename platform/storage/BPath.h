// BPath: an absolute path, taken apart into its leaf and its parent.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>

class BEntry;

class BPath {
public:
    BPath() = default;
    explicit BPath(const char* path, const char* leaf = nullptr);
    explicit BPath(const BEntry* entry);

    status_t SetTo(const char* path, const char* leaf = nullptr);
    status_t SetTo(const BEntry* entry);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // Null when the path is not set, as the platform's path is.
    const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
    // The last component: "" for "/".
    const char* Leaf() const;
    status_t GetParent(BPath* parent) const;
    status_t Append(const char* component);

private:
    friend class BEntry;
    // For a path known to be normalized already.
    void SetNormalized(const std::string& path);

    std::string fPath;
    status_t fStatus = B_NO_INIT;
};
