// entry_ref: how messages name a file-system entry; here simply its absolute path.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>

struct entry_ref {
    entry_ref() = default;
    explicit entry_ref(const char* where) : path(where ? where : "") {}

    // The last component of the path.
    const char* Name() const;
    bool operator==(const entry_ref& other) const { return path == other.path; }
    bool operator!=(const entry_ref& other) const { return path != other.path; }

    std::string path;
};

// The ref of the entry at `path` (made absolute, not resolved). B_ENTRY_NOT_FOUND when nothing is
// there.
status_t get_ref_for_path(const char* path, entry_ref* ref);
