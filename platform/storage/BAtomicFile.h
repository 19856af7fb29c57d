// BAtomicFile: a file written whole or not at all.
//
// The content goes to a temporary file beside the destination; Commit renames it into place, so
// a reader sees the old file or the complete new one, never a part. A file that is not committed
// leaves no trace.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>

class BAtomicFile {
public:
    explicit BAtomicFile(const char* path);
    ~BAtomicFile();

    BAtomicFile(const BAtomicFile&) = delete;
    BAtomicFile& operator=(const BAtomicFile&) = delete;

    status_t InitCheck() const { return fStatus; }
    status_t Write(const void* data, size_t size);
    // Closes, then renames over the destination. The new file gets the usual permissions of a
    // created file (0666 less the umask).
    status_t Commit();

private:
    void Discard();

    std::string fPath;
    std::string fTempPath;
    int fFd = -1;
    status_t fStatus = B_NO_INIT;
};
