// BZipReader: reads members of a zip archive in the process.
//
// An archive is found the way the unzip tool finds it: by its end record within the last 64 KiB
// of the file, so an archive with a program in front of it (self-extracting) or data after it
// is still read. Files too short to hold an end record are not opened. What is no archive
// costs one read of its last page (and four bytes of its start when it is longer): the rest of
// the window is read only for a file that starts as an archive or a program does, so an
// archive with data in front that is neither, and a comment longer than about 4 KiB, is not
// found where unzip would find it.
//
// Every byte is read through one descriptor, opened and checked once, so a file swapped for
// another (or for a named pipe) after the check is never read. A member is found by walking the
// central directory in fixed-size pieces, and stored or deflated members are read directly: the
// time and memory spent do not grow with the number of members the archive holds. Other
// compression methods, and directories that cannot be walked plainly, are left to libzip (which
// reads the whole directory), but only when the directory is small.
#pragma once

#include "platform/support/SupportDefs.h"

#include <memory>
#include <string>
#include <sys/stat.h>

struct zip;

namespace platform {

// Where an archive's directory lies in its file, as its end records give it.
struct ZipLayout {
    // The archive's first byte (data in front of it is skipped) and its length up to the end
    // of its comment (data after it is left out).
    off_t start = 0;
    off_t length = 0;
    // Whether the fields below describe a directory on one disk that lies inside the archive.
    bool known = false;
    uint64 entries = 0;
    uint64 directoryOffset = 0;
    uint64 directorySize = 0;
};

// What the directory says of one member; offsets count from the archive's first byte.
struct ZipMember {
    // False when the entry's zip64 sizes or offset are missing.
    bool complete = false;
    uint16 flags = 0;
    uint16 method = 0;
    uint64 compressedSize = 0;
    uint64 size = 0;
    uint64 headerOffset = 0;
};

// What the readers of the calling thread have read of their files so far: read calls made and
// bytes they returned (for measuring; readers on other threads count on their own).
struct ZipReads {
    uint64 reads = 0;
    uint64 bytes = 0;
};
ZipReads ZipReadsOnThisThread();

} // namespace platform

class BZipReader {
public:
    explicit BZipReader(const char* path);
    // For a caller that wants one member only: an archive whose directory plainly names no
    // member `wanted` is not opened, and reports B_ENTRY_NOT_FOUND.
    //
    // With `anyCase`, names match whatever the case of their ASCII letters, for every lookup
    // of this reader ("file_id.diz" finds "FILE_ID.DIZ"); bytes outside ASCII still match only
    // themselves. Where several members match, the first in the directory wins.
    BZipReader(const char* path, const char* wanted, bool anyCase = false);
    // An archive the caller has opened (read-only; non-blocking is fine) and checked to be a
    // regular file. The reader reads only through `fd`, only during its life, and never moves
    // its file offset; the caller keeps the descriptor and closes it. `wanted` may be null.
    BZipReader(int fd, const char* wanted, bool anyCase = false);
    // The same, for a caller that has just taken the descriptor's stat (`st`): the file is not
    // looked at again.
    BZipReader(int fd, const struct stat& st, const char* wanted, bool anyCase = false);
    ~BZipReader();

    BZipReader(const BZipReader&) = delete;
    BZipReader& operator=(const BZipReader&) = delete;

    // B_OK for an archive; B_BAD_TYPE for a file that is no archive.
    status_t InitCheck() const { return fStatus; }

    // Reads the first `size` bytes (at most) of the member named `name`, a full path in the
    // archive, case-sensitive unless the reader was made for any case. The byte count, or B_ENTRY_NOT_FOUND when there is no such
    // member, B_NOT_ALLOWED when it is encrypted, B_BAD_DATA when it cannot be decoded.
    ssize_t ReadMember(const char* name, void* buffer, size_t size);

private:
    void Init(const char* wanted);
    void Init(const struct stat& st, const char* wanted);
    ssize_t ReadFound(const char* name, const platform::ZipMember& member, void* buffer,
                      size_t size);
    bool DirectoryIsSmall() const;
    status_t OpenWithLibzip();
    ssize_t ReadWithLibzip(const char* name, void* buffer, size_t size);
    // The index of the first member named `name` in any ASCII case; -1 when none is.
    int64 LocateInAnyCase(const char* name);

    struct Source;

    int fDescriptor = -1;
    bool fOwnsDescriptor = false;
    platform::ZipLayout fLayout;
    // False when the directory could not be walked; libzip then reads every member.
    bool fWalkable = false;
    // Names match in any ASCII letter case.
    bool fAnyCase = false;
    // The member asked for at construction, found while the directory was checked.
    bool fHasWanted = false;
    std::string fWanted;
    platform::ZipMember fWantedMember;
    // Only for what the reader cannot do itself; reads through fSource.
    struct zip* fArchive = nullptr;
    std::unique_ptr<Source> fSource;
    status_t fStatus = B_NO_INIT;
};
