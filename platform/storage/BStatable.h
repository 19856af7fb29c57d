// BStatable: what every file-system object can tell about itself.
#pragma once

#include "platform/support/SupportDefs.h"

#include <sys/stat.h>

class BStatable {
public:
    virtual ~BStatable() = default;

    virtual status_t GetStat(struct stat* st) const = 0;
    // The kind of object (S_IFREG, S_IFDIR ...) when known without asking the file system, as
    // a listing tells it; 0 when unknown. It only ever spares a look that would say "no".
    virtual mode_t KnownKind() const { return 0; }

    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;
    status_t GetSize(off_t* size) const;
    status_t GetModificationTime(time_t* mtime) const;
};
