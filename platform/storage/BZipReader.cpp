#include "platform/storage/BZipReader.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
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

// Where the archive lies inside the file: its first byte and its length (up to the end of its
// end record and comment); false when the file holds no end record.
bool locate_archive(int fd, off_t fileSize, off_t* start, off_t* length)
{
    thread_local std::vector<uint8> tail(kEndRecordSize + kLongestComment);
    size_t want = size_t(std::min<off_t>(fileSize, off_t(tail.size())));
    off_t tailStart = fileSize - off_t(want);
    size_t have = 0;
    while (have < want) {
        ssize_t n = pread(fd, tail.data() + have, want - have, tailStart + off_t(have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += size_t(n);
    }
    // The last end record whose comment fits in the file, searched from the end as unzip does.
    for (size_t i = want - kEndRecordSize + 1; i-- > 0;) {
        const uint8* p = tail.data() + i;
        if (p[0] != 'P' || le32(p) != kEndSignature)
            continue;
        off_t recordAt = tailStart + off_t(i);
        off_t end = recordAt + off_t(kEndRecordSize) + le16(p + 20);
        if (end > fileSize)
            continue;
        uint32 directorySize = le32(p + 12);
        uint32 directoryOffset = le32(p + 16);
        // A zip64 archive: libzip reads its records itself. They lie between the directory and
        // this record, which may still hold the real size and offset. Data in front of the
        // archive shifts its zip64 end record, written just before the locator, from where
        // the locator says it is.
        if (i >= kZip64LocatorSize && le32(p - kZip64LocatorSize) == kZip64LocatorSignature) {
            off_t prefix = 0;
            off_t zip64At = recordAt - off_t(kZip64LocatorSize + kZip64EndSize);
            uint64 zip64Offset = le64(p - kZip64LocatorSize + 8);
            if (i >= kZip64LocatorSize + kZip64EndSize &&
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
            continue;
        *start = prefix;
        *length = end - prefix;
        return true;
    }
    return false;
}

} // namespace

BZipReader::BZipReader(const char* path)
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
    bool found = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                 st.st_size >= off_t(kEndRecordSize) && locate_archive(fd, st.st_size, &start, &length);
    close(fd);
    if (!found) {
        fStatus = B_BAD_TYPE;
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
