// BZipReader: reads members of a zip archive in the process (libzip).
//
// An archive is found the way the unzip tool finds it: by its end record within the last 64 KiB
// of the file, so an archive with a program in front of it (self-extracting) or data after it
// is still read. Files too short to hold an end record are not opened.
#pragma once

#include "platform/support/SupportDefs.h"

struct zip;

class BZipReader {
public:
    explicit BZipReader(const char* path);
    // For a caller that wants one member only: an archive whose directory plainly names no
    // member `wanted` is not opened, and reports B_ENTRY_NOT_FOUND.
    BZipReader(const char* path, const char* wanted);
    ~BZipReader();

    BZipReader(const BZipReader&) = delete;
    BZipReader& operator=(const BZipReader&) = delete;

    // B_OK for an archive; B_BAD_TYPE for a file that is no archive.
    status_t InitCheck() const { return fStatus; }

    // Reads the first `size` bytes (at most) of the member named exactly `name`, a full path in
    // the archive, case-sensitive. The byte count, or B_ENTRY_NOT_FOUND when there is no such
    // member, B_NOT_ALLOWED when it is encrypted, B_BAD_DATA when it cannot be decoded.
    ssize_t ReadMember(const char* name, void* buffer, size_t size);

private:
    void Open(const char* path, const char* wanted);

    struct zip* fArchive = nullptr;
    status_t fStatus = B_NO_INIT;
};
