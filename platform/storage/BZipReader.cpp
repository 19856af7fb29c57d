#include "platform/storage/BZipReader.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kLongestComment = 65535;
constexpr uint32 kEndSignature = 0x06054b50;
constexpr uint32 kZip64LocatorSignature = 0x07064b50;
constexpr uint32 kZip64EndSignature = 0x06064b50;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;

uint32 le32(const uint8* p)
{
    return uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
}

uint16 le16(const uint8* p)
{
    return uint16(p[0] | (p[1] << 8));
}

uint64 le64(const uint8* p)
{
    return uint64(le32(p)) | (uint64(le32(p + 4)) << 32);
}

bool read_exactly(int fd, uint8* buffer, size_t size, off_t offset)
{
    size_t have = 0;
    while (have < size) {
        ssize_t n = pread(fd, buffer + have, size - have, offset + off_t(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += size_t(n);
    }
    return true;
}

// Whether an end record at `p` (offset `recordAt` in the file) describes an archive that fits,
// and where that archive lies: its first byte and its length up to the end of its comment.
// The central directory as the classic end record gives it; `known` only when no zip64
// record may stand in for it and the archive lies on one disk.
struct Directory {
    bool known = false;
    uint16 entries = 0;
    uint32 size = 0;
    uint32 offset = 0;
};

bool archive_of_record(const uint8* p, size_t before, off_t recordAt, off_t fileSize,
                       off_t* start, off_t* length, Directory* directory)
{
    *directory = Directory();
    off_t end = recordAt + off_t(kEndRecordSize) + le16(p + 20);
    if (end > fileSize)
        return false;
    uint32 directorySize = le32(p + 12);
    uint32 directoryOffset = le32(p + 16);
    // A zip64 archive: libzip reads its records itself. They lie between the directory and
    // this record, which may still hold the real size and offset. Data in front of the
    // archive shifts its zip64 end record, written just before the locator, from where
    // the locator says it is.
    if (before >= kZip64LocatorSize && le32(p - kZip64LocatorSize) == kZip64LocatorSignature) {
        off_t prefix = 0;
        off_t zip64At = recordAt - off_t(kZip64LocatorSize + kZip64EndSize);
        uint64 zip64Offset = le64(p - kZip64LocatorSize + 8);
        if (before >= kZip64LocatorSize + kZip64EndSize &&
            le32(p - kZip64LocatorSize - kZip64EndSize) == kZip64EndSignature &&
            zip64Offset <= uint64(zip64At))
            prefix = zip64At - off_t(zip64Offset);
        *start = prefix;
        *length = end - prefix;
        return true;
    }
    if (directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
        *start = 0;
        *length = end;
        return true;
    }
    // Data in front of the archive shifts every offset by the same amount.
    off_t prefix = recordAt - off_t(directorySize) - off_t(directoryOffset);
    if (prefix < 0)
        return false;
    *start = prefix;
    *length = end - prefix;
    uint16 entries = le16(p + 10);
    bool oneDisk = le16(p + 4) == 0 && le16(p + 6) == 0 && le16(p + 8) == entries;
    if (oneDisk && entries != 0xffff)
        *directory = Directory{true, entries, directorySize, directoryOffset};
    return true;
}

// Whether the archive's central directory, read whole, names no member `name`. False also
// whenever the directory cannot be read plainly: the archive is then left to libzip.
bool lacks_member(int fd, off_t start, const Directory& directory, std::string_view name)
{
    constexpr uint32 kEntrySignature = 0x02014b50;
    constexpr size_t kEntrySize = 46;
    constexpr uint32 kLargestDirectory = 1u << 22;
    if (!directory.known || directory.size > kLargestDirectory)
        return false;
    thread_local std::vector<uint8> bytes;
    bytes.resize(directory.size);
    if (!read_exactly(fd, bytes.data(), bytes.size(), start + off_t(directory.offset)))
        return false;
    size_t at = 0;
    for (uint32 i = 0; i < directory.entries; i++) {
        if (bytes.size() - at < kEntrySize || le32(bytes.data() + at) != kEntrySignature)
            return false;
        const uint8* entry = bytes.data() + at;
        size_t nameLength = le16(entry + 28);
        size_t rest = nameLength + le16(entry + 30) + le16(entry + 32);
        if (bytes.size() - at - kEntrySize < rest)
            return false;
        std::string_view entryName(reinterpret_cast<const char*>(entry + kEntrySize), nameLength);
        if (entryName == name)
            return false;
        at += kEntrySize + rest;
    }
    return true;
}

// Where the archive lies inside the file; false when the file holds no end record. The last
// end record that fits wins, searched from the end over the last 64 KiB as unzip does. Most
// files are no archive and most archives end in their record, so the last few KiB are read
// first and the rest of the window only when they hold no record.
bool locate_archive(int fd, off_t fileSize, off_t* start, off_t* length, Directory* directory)
{
    constexpr size_t kFirstLook = 4096;
    thread_local std::vector<uint8> tail(kEndRecordSize + kLongestComment);
    size_t want = size_t(std::min<off_t>(fileSize, off_t(tail.size())));
    off_t tailStart = fileSize - off_t(want);
    uint8* buffer = tail.data();

    // Candidate records start at positions in [from, to), last first; the bytes from `valid`
    // on have been read. A record too close to the unread part to tell whether zip64 records
    // stand before it asks for the whole window.
    enum Outcome { kFound, kNone, kNeedMore };
    auto search = [&](size_t from, size_t to, size_t valid) {
        while (to > from) {
            const void* hit = memrchr(buffer + from, 'P', to - from);
            if (!hit)
                return kNone;
            size_t i = size_t(static_cast<const uint8*>(hit) - buffer);
            if (le32(buffer + i) == kEndSignature) {
                if (valid > 0 && i - valid < kZip64LocatorSize + kZip64EndSize)
                    return kNeedMore;
                if (archive_of_record(buffer + i, i - valid, tailStart + off_t(i), fileSize,
                                      start, length, directory))
                    return kFound;
            }
            to = i;
        }
        return kNone;
    };

    size_t firstLook = std::min(want, kFirstLook);
    size_t seen = want - firstLook;
    if (!read_exactly(fd, buffer + seen, firstLook, tailStart + off_t(seen)))
        return false;
    Outcome outcome = search(seen, want - kEndRecordSize + 1, seen);
    if (outcome == kFound || seen == 0)
        return outcome == kFound;
    if (!read_exactly(fd, buffer, seen, tailStart))
        return false;
    return search(0, outcome == kNeedMore ? want - kEndRecordSize + 1 : seen, 0) == kFound;
}

} // namespace

BZipReader::BZipReader(const char* path)
{
    Open(path, nullptr);
}

BZipReader::BZipReader(const char* path, const char* wanted)
{
    Open(path, wanted);
}

void BZipReader::Open(const char* path, const char* wanted)
{
    if (!path) {
        fStatus = B_BAD_VALUE;
        return;
    }
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        fStatus = errno_status();
        return;
    }
    struct stat st;
    off_t start = 0, length = 0;
    Directory directory;
    bool found = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 st.st_size >= off_t(kEndRecordSize) &&
                 locate_archive(fd, st.st_size, &start, &length, &directory);
    // libzip reads every entry of the directory when it opens an archive, and converts each
    // one's time, which asks the system for the time zone: costly for a big archive that holds
    // nothing the caller wants.
    bool lacking = found && wanted && lacks_member(fd, start, directory, wanted);
    close(fd);
    if (!found) {
        fStatus = B_BAD_TYPE;
        return;
    }
    if (lacking) {
        fStatus = B_ENTRY_NOT_FOUND;
        return;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_file_create(path, zip_uint64_t(start), length, &error);
    if (source) {
        fArchive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!fArchive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    fStatus = fArchive ? B_OK : B_BAD_TYPE;
}

BZipReader::~BZipReader()
{
    if (fArchive)
        zip_discard(fArchive);
}

ssize_t BZipReader::ReadMember(const char* name, void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    zip_int64_t index = zip_name_locate(fArchive, name, ZIP_FL_ENC_RAW);
    if (index < 0)
        return B_ENTRY_NOT_FOUND;
    zip_stat_t st;
    if (zip_stat_index(fArchive, zip_uint64_t(index), ZIP_FL_ENC_RAW, &st) != 0)
        return B_BAD_DATA;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return B_NOT_ALLOWED;
    zip_file_t* file = zip_fopen_index(fArchive, zip_uint64_t(index), 0);
    if (!file)
        return B_BAD_DATA;
    // Never ask for more than the member holds: the integrity check at its end would
    // otherwise decide the outcome of a read that wanted only its beginning.
    if ((st.valid & ZIP_STAT_SIZE) && st.size < size)
        size = size_t(st.size);
    size_t done = 0;
    while (done < size) {
        zip_int64_t n = zip_fread(file, static_cast<uint8*>(buffer) + done, size - done);
        if (n < 0) {
            zip_fclose(file);
            return B_BAD_DATA;
        }
        if (n == 0)
            break;
        done += size_t(n);
    }
    zip_fclose(file);
    return ssize_t(done);
}
