#include "platform/storage/BZipReader.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using platform::ZipLayout;
using platform::ZipMember;

namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kLongestComment = 65535;
constexpr uint32 kEndSignature = 0x06054b50;
constexpr uint32 kZip64LocatorSignature = 0x07064b50;
constexpr uint32 kZip64EndSignature = 0x06064b50;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr uint32 kEntrySignature = 0x02014b50;
constexpr size_t kEntrySize = 46;
constexpr uint32 kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;
constexpr uint16 kZip64ExtraId = 0x0001;
constexpr uint16 kEncryptedFlag = 0x0001;
constexpr uint16 kStored = 0;
constexpr uint16 kDeflated = 8;

// One directory entry with the longest name, extra field and comment fits, so an entry is
// always whole in the buffer while it is looked at; the end records' window fits too.
constexpr size_t kWorkSize = 256 * 1024;
static_assert(kWorkSize >= kEntrySize + 3 * 65535);
static_assert(kWorkSize >= kEndRecordSize + kLongestComment);
constexpr size_t kInflatePiece = 64 * 1024;
// The first read of a file reaches back to the start of the page that holds its last 22 bytes:
// that page holds the end record of nearly every archive, and costs no more to read than the
// record alone.
constexpr off_t kPage = 4096;

// libzip reads the whole directory, and converts each entry's time (which asks the system for
// the time zone): it is used only where that stays cheap.
constexpr uint64 kSmallDirectory = 1 << 20;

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

// The thread's one buffer for the end records, the directory and compressed data. A reader
// uses it only within one call, so readers on one thread share it; its size is fixed.
uint8* work_buffer()
{
    thread_local std::vector<uint8> buffer(kWorkSize);
    return buffer.data();
}

// What this thread's readers have read (ZipReadsOnThisThread).
thread_local platform::ZipReads tReads;

bool read_exactly(int fd, void* buffer, size_t size, off_t offset)
{
    size_t have = 0;
    while (have < size) {
        ssize_t n = pread(fd, static_cast<uint8*>(buffer) + have, size - have,
                          offset + off_t(have));
        if (n < 0 && errno == EINTR)
            continue;
        tReads.reads++;
        if (n <= 0)
            return false;
        have += size_t(n);
        tReads.bytes += uint64(n);
    }
    return true;
}

// The directory as a zip64 end record gives it, for an archive that starts at `start` and
// whose zip64 end record lies at `recordAt`.
void read_zip64_directory(const uint8* record, off_t start, off_t recordAt, ZipLayout* layout)
{
    uint32 disk = le32(record + 16);
    uint32 directoryDisk = le32(record + 20);
    uint64 entriesHere = le64(record + 24);
    uint64 entries = le64(record + 32);
    uint64 size = le64(record + 40);
    uint64 offset = le64(record + 48);
    uint64 room = uint64(recordAt - start);
    if (disk == 0 && directoryDisk == 0 && entriesHere == entries && offset <= room &&
        size <= room - offset) {
        layout->known = true;
        layout->entries = entries;
        layout->directorySize = size;
        layout->directoryOffset = offset;
    }
}

// Whether an end record at `p` (offset `recordAt` in the file, `before` bytes read in front of
// it) describes an archive that fits, and where that archive and its directory lie.
bool archive_of_record(int fd, const uint8* p, size_t before, off_t recordAt, off_t fileSize,
                       ZipLayout* layout)
{
    *layout = ZipLayout();
    off_t end = recordAt + off_t(kEndRecordSize) + le16(p + 20);
    if (end > fileSize)
        return false;
    uint32 directorySize = le32(p + 12);
    uint32 directoryOffset = le32(p + 16);
    // A zip64 archive. Data in front of it shifts its zip64 end record, written just before
    // the locator, from where the locator says it is; a zip64 end record elsewhere is taken
    // where the locator says.
    if (before >= kZip64LocatorSize && le32(p - kZip64LocatorSize) == kZip64LocatorSignature) {
        off_t locatorAt = recordAt - off_t(kZip64LocatorSize);
        uint64 zip64Offset = le64(p - kZip64LocatorSize + 8);
        uint8 record[kZip64EndSize];
        off_t zip64At = locatorAt - off_t(kZip64EndSize);
        off_t prefix = 0;
        bool found = false;
        if (zip64At >= 0 && zip64Offset <= uint64(zip64At) &&
            read_exactly(fd, record, sizeof(record), zip64At) &&
            le32(record) == kZip64EndSignature) {
            prefix = zip64At - off_t(zip64Offset);
            found = true;
        } else if (locatorAt >= off_t(kZip64EndSize) &&
                   zip64Offset <= uint64(locatorAt) - kZip64EndSize &&
                   read_exactly(fd, record, sizeof(record), off_t(zip64Offset)) &&
                   le32(record) == kZip64EndSignature) {
            zip64At = off_t(zip64Offset);
            found = true;
        }
        layout->start = prefix;
        layout->length = end - prefix;
        if (found)
            read_zip64_directory(record, prefix, zip64At, layout);
        return true;
    }
    if (directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
        layout->length = end;
        return true;
    }
    // Data in front of the archive shifts every offset by the same amount.
    off_t prefix = recordAt - off_t(directorySize) - off_t(directoryOffset);
    if (prefix < 0)
        return false;
    layout->start = prefix;
    layout->length = end - prefix;
    uint16 entries = le16(p + 10);
    bool oneDisk = le16(p + 4) == 0 && le16(p + 6) == 0 && le16(p + 8) == entries;
    if (oneDisk && entries != 0xffff) {
        layout->known = true;
        layout->entries = entries;
        layout->directorySize = directorySize;
        layout->directoryOffset = directoryOffset;
    }
    return true;
}

// Whether a file whose last bytes hold no end record may still be an archive with a long
// comment: one that starts as an archive does, or as a program an archive is appended to (a
// self-extracting one). Anything else is taken for no archive without reading the rest of the
// window. `head` holds the file's first bytes, `length` of them.
bool may_hold_archive(const uint8* head, size_t length)
{
    static constexpr struct {
        const char* bytes;
        size_t length;
    } kStarts[] = {
        {"PK", 2},                 // an archive
        {"MZ", 2},                 // a DOS or Windows program
        {"\x7f" "ELF", 4},          // an ELF program
        {"#!", 2},                 // a script
        {"\xfe\xed\xfa\xce", 4}, // Mach-O programs, either byte order, and universal ones
        {"\xfe\xed\xfa\xcf", 4},
        {"\xce\xfa\xed\xfe", 4},
        {"\xcf\xfa\xed\xfe", 4},
        {"\xca\xfe\xba\xbe", 4},
    };
    for (const auto& start : kStarts) {
        if (length >= start.length && memcmp(head, start.bytes, start.length) == 0)
            return true;
    }
    return false;
}

// Where the archive lies inside the file; false when the file holds no end record. The last
// end record that fits wins, searched from the end over the last 64 KiB as unzip does. Most
// files are no archive and most archives end in their record (with at most a short comment),
// so one read of the file's last page comes first; a file no longer than two pages is read
// whole at once, in one read where its last page and then its start would take two. The rest
// of the window is read only when the file may still be an archive with a longer comment
// (may_hold_archive: four bytes of its start tell), or when a record found lies too near the
// bytes not read to tell whether zip64 records stand before it.
bool locate_archive(int fd, off_t fileSize, ZipLayout* layout)
{
    size_t want = size_t(std::min<off_t>(fileSize, off_t(kEndRecordSize + kLongestComment)));
    off_t tailStart = fileSize - off_t(want);
    uint8* buffer = work_buffer();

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
                if (archive_of_record(fd, buffer + i, i - valid, tailStart + off_t(i), fileSize,
                                      layout))
                    return kFound;
            }
            to = i;
        }
        return kNone;
    };

    // The first look ends at the file's end and starts at the page holding the last possible
    // record: one page of the file, seldom two, and the whole file when it is no longer than
    // two.
    off_t lookStart = fileSize <= 2 * kPage
                          ? tailStart
                          : std::max(tailStart, (fileSize - off_t(kEndRecordSize)) & ~off_t(kPage - 1));
    size_t seen = size_t(lookStart - tailStart);
    size_t firstLook = want - seen;
    if (!read_exactly(fd, buffer + seen, firstLook, tailStart + off_t(seen)))
        return false;
    Outcome outcome = search(seen, want - kEndRecordSize + 1, seen);
    if (outcome == kFound || seen == 0)
        return outcome == kFound;
    if (outcome == kNone) {
        uint8 head[4];
        if (!read_exactly(fd, head, sizeof(head), 0) || !may_hold_archive(head, sizeof(head)))
            return false;
    }
    if (!read_exactly(fd, buffer, seen, tailStart))
        return false;
    return search(0, outcome == kNeedMore ? want - kEndRecordSize + 1 : seen, 0) == kFound;
}

// The member a directory entry describes; its zip64 extra field holds, in this order, each of
// the size, the compressed size and the header offset that the entry itself leaves at 0xffffffff.
ZipMember member_of_entry(const uint8* entry)
{
    ZipMember member;
    member.flags = le16(entry + 8);
    member.method = le16(entry + 10);
    member.compressedSize = le32(entry + 20);
    member.size = le32(entry + 24);
    member.headerOffset = le32(entry + 42);
    uint64* wide[3] = {&member.size, &member.compressedSize, &member.headerOffset};
    int missing = 0;
    for (uint64* value : wide)
        missing += *value == 0xffffffff;
    member.complete = true;
    if (missing == 0)
        return member;
    const uint8* extra = entry + kEntrySize + le16(entry + 28);
    const uint8* extraEnd = extra + le16(entry + 30);
    while (extraEnd - extra >= 4) {
        uint16 id = le16(extra);
        size_t length = le16(extra + 2);
        const uint8* data = extra + 4;
        if (size_t(extraEnd - data) < length)
            break;
        if (id == kZip64ExtraId) {
            if (length < 8 * size_t(missing))
                break;
            for (uint64* value : wide) {
                if (*value == 0xffffffff) {
                    *value = le64(data);
                    data += 8;
                }
            }
            return member;
        }
        extra = data + length;
    }
    member.complete = false;
    return member;
}

// Whether two names of `length` bytes match when only ASCII letters are folded: zip names are
// bytes in no known encoding, so folding anything else could join names that differ.
bool same_in_any_case(const uint8* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; i++) {
        uint8 x = a[i], y = uint8(b[i]);
        if (x == y)
            continue;
        if (x >= 'A' && x <= 'Z')
            x = uint8(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = uint8(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool same_name(const uint8* entryName, const std::string& name, bool anyCase)
{
    return anyCase ? same_in_any_case(entryName, name.data(), name.size())
                   : memcmp(entryName, name.data(), name.size()) == 0;
}

enum class Walk { kFound, kMissing, kUnreadable };

// Walks the directory for the first entry named `name` (with no name, checks every entry),
// holding at most kWorkSize bytes of it at a time. kUnreadable when an entry does not stand
// where the one before it ends, or the directory is shorter than its entries.
Walk walk_directory(int fd, const ZipLayout& layout, const std::string* name, bool anyCase,
                    ZipMember* member)
{
    uint8* buffer = work_buffer();
    off_t next = layout.start + off_t(layout.directoryOffset);
    uint64 left = layout.directorySize;
    size_t at = 0;
    size_t have = 0;
    // Makes the buffer hold `count` bytes from `at` on, reading as much of the directory as fits.
    auto hold = [&](size_t count) {
        if (have - at >= count)
            return true;
        if (count - (have - at) > left)
            return false;
        memmove(buffer, buffer + at, have - at);
        have -= at;
        at = 0;
        size_t piece = size_t(std::min<uint64>(kWorkSize - have, left));
        if (!read_exactly(fd, buffer + have, piece, next))
            return false;
        have += piece;
        next += off_t(piece);
        left -= piece;
        return true;
    };
    for (uint64 i = 0; i < layout.entries; i++) {
        if (!hold(kEntrySize) || le32(buffer + at) != kEntrySignature)
            return Walk::kUnreadable;
        size_t nameLength = le16(buffer + at + 28);
        size_t whole = kEntrySize + nameLength + le16(buffer + at + 30) + le16(buffer + at + 32);
        if (!hold(whole))
            return Walk::kUnreadable;
        const uint8* entry = buffer + at;
        if (name && nameLength == name->size() &&
            same_name(entry + kEntrySize, *name, anyCase)) {
            *member = member_of_entry(entry);
            return Walk::kFound;
        }
        at += whole;
    }
    return Walk::kMissing;
}

// Inflates the start of a raw deflate stream of `compressedSize` bytes at `offset` until `size`
// bytes came out.
bool inflate_start(int fd, off_t offset, uint64 compressedSize, uint8* out, size_t size)
{
    z_stream stream = {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    uint8* input = work_buffer();
    size_t produced = 0;
    bool good = true;
    while (produced < size) {
        if (stream.avail_in == 0) {
            if (compressedSize == 0) {
                good = false;
                break;
            }
            size_t piece = size_t(std::min<uint64>(compressedSize, kInflatePiece));
            if (!read_exactly(fd, input, piece, offset)) {
                good = false;
                break;
            }
            offset += off_t(piece);
            compressedSize -= piece;
            stream.next_in = input;
            stream.avail_in = uInt(piece);
        }
        stream.next_out = out + produced;
        stream.avail_out = uInt(std::min<size_t>(size - produced, UINT_MAX));
        int result = inflate(&stream, Z_NO_FLUSH);
        produced = size_t(stream.next_out - out);
        // A stream that ends before the size the directory gives is damaged as well.
        if (result == Z_STREAM_END) {
            good = produced == size;
            break;
        }
        if (result != Z_OK) {
            good = false;
            break;
        }
    }
    inflateEnd(&stream);
    return good;
}

} // namespace

platform::ZipReads platform::ZipReadsOnThisThread()
{
    return tReads;
}

// What libzip reads the archive through: the reader's descriptor, from the archive's first
// byte to the end of its comment, by pread only.
struct BZipReader::Source {
    Source(int descriptor, off_t archiveStart, uint64 archiveLength)
        : fd(descriptor), start(archiveStart), length(archiveLength)
    {
        zip_error_init(&error);
    }
    ~Source() { zip_error_fini(&error); }

    static zip_int64_t Call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<Source*>(self)->Handle(data, length, command);
    }

    zip_int64_t Handle(void* data, zip_uint64_t size, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            size_t count = size_t(std::min<uint64>(size, length - position));
            size_t done = 0;
            while (done < count) {
                ssize_t n = pread(fd, static_cast<uint8*>(data) + done, count - done,
                                  start + off_t(position + done));
                if (n < 0 && errno == EINTR)
                    continue;
                tReads.reads++;
                if (n < 0) {
                    zip_error_set(&error, ZIP_ER_READ, errno);
                    return -1;
                }
                if (n == 0)
                    break;
                done += size_t(n);
                tReads.bytes += uint64(n);
            }
            position += done;
            return zip_int64_t(done);
        }
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, size, &error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->size = length;
            st->valid |= ZIP_STAT_SIZE;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&error, data, size);
        case ZIP_SOURCE_SEEK: {
            zip_int64_t to = zip_source_seek_compute_offset(position, length, data, size, &error);
            if (to < 0)
                return -1;
            position = uint64(to);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(position);
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                  ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    int fd;
    off_t start;
    uint64 length;
    uint64 position = 0;
    zip_error_t error;
};

BZipReader::BZipReader(const char* path)
    : BZipReader(path, nullptr)
{
}

// The path is opened so that nothing it may name blocks: a named pipe without a writer, a
// terminal or a device returns at once and is then turned away as no regular file.
BZipReader::BZipReader(const char* path, const char* wanted, bool anyCase)
    : fAnyCase(anyCase)
{
    if (!path) {
        fStatus = B_BAD_VALUE;
        return;
    }
    fDescriptor = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fDescriptor < 0) {
        fStatus = errno_status();
        return;
    }
    fOwnsDescriptor = true;
    Init(wanted);
}

BZipReader::BZipReader(int fd, const char* wanted, bool anyCase)
    : fDescriptor(fd), fAnyCase(anyCase)
{
    if (fd < 0) {
        fStatus = B_BAD_VALUE;
        return;
    }
    Init(wanted);
}

BZipReader::BZipReader(int fd, const struct stat& st, const char* wanted, bool anyCase)
    : fDescriptor(fd), fAnyCase(anyCase)
{
    if (fd < 0) {
        fStatus = B_BAD_VALUE;
        return;
    }
    Init(st, wanted);
}

BZipReader::~BZipReader()
{
    if (fArchive)
        zip_discard(fArchive);
    if (fOwnsDescriptor)
        close(fDescriptor);
}

// A reader for one member looks for it now, so an archive without it costs its end records
// and one walk of its directory; a plain reader checks the whole directory once.
void BZipReader::Init(const char* wanted)
{
    struct stat st;
    if (fstat(fDescriptor, &st) != 0) {
        fStatus = errno_status();
        return;
    }
    Init(st, wanted);
}

void BZipReader::Init(const struct stat& st, const char* wanted)
{
    if (!S_ISREG(st.st_mode) || st.st_size < off_t(kEndRecordSize) ||
        !locate_archive(fDescriptor, st.st_size, &fLayout)) {
        fStatus = B_BAD_TYPE;
        return;
    }
    fHasWanted = wanted != nullptr;
    if (wanted)
        fWanted = wanted;
    Walk walk = Walk::kUnreadable;
    if (fLayout.known)
        walk = walk_directory(fDescriptor, fLayout, fHasWanted ? &fWanted : nullptr, fAnyCase,
                              &fWantedMember);
    fWalkable = walk != Walk::kUnreadable;
    if (walk == Walk::kFound || (walk == Walk::kMissing && !fHasWanted))
        fStatus = B_OK;
    else if (walk == Walk::kMissing)
        fStatus = B_ENTRY_NOT_FOUND;
    else
        fStatus = DirectoryIsSmall() ? OpenWithLibzip() : B_BAD_TYPE;
}

ssize_t BZipReader::ReadMember(const char* name, void* buffer, size_t size)
{
    if (fStatus != B_OK)
        return fStatus;
    if (!name)
        return B_BAD_VALUE;
    if (!fWalkable)
        return ReadWithLibzip(name, buffer, size);
    std::string wanted(name);
    if (fHasWanted && wanted.size() == fWanted.size() &&
        same_name(reinterpret_cast<const uint8*>(fWanted.data()), wanted, fAnyCase))
        return ReadFound(name, fWantedMember, buffer, size);
    ZipMember member;
    switch (walk_directory(fDescriptor, fLayout, &wanted, fAnyCase, &member)) {
    case Walk::kFound:
        return ReadFound(name, member, buffer, size);
    case Walk::kMissing:
        return B_ENTRY_NOT_FOUND;
    case Walk::kUnreadable:
        break;
    }
    // Only a reader for another member gets here: it stopped walking where it found that one.
    return DirectoryIsSmall() ? ReadWithLibzip(name, buffer, size) : ssize_t(B_BAD_DATA);
}

ssize_t BZipReader::ReadFound(const char* name, const ZipMember& member, void* buffer,
                              size_t size)
{
    if (member.flags & kEncryptedFlag)
        return B_NOT_ALLOWED;
    if (!member.complete)
        return B_BAD_DATA;
    if (member.method != kStored && member.method != kDeflated)
        return DirectoryIsSmall() ? ReadWithLibzip(name, buffer, size) : ssize_t(B_BAD_DATA);
    uint64 length = uint64(fLayout.length);
    if (member.headerOffset > length || length - member.headerOffset < kLocalSize)
        return B_BAD_DATA;
    uint8 header[kLocalSize];
    off_t headerAt = fLayout.start + off_t(member.headerOffset);
    if (!read_exactly(fDescriptor, header, sizeof(header), headerAt) ||
        le32(header) != kLocalSignature)
        return B_BAD_DATA;
    // The local header's own name and extra field may differ in length from the directory's.
    uint64 dataOffset = member.headerOffset + kLocalSize + le16(header + 26) + le16(header + 28);
    if (dataOffset > length || length - dataOffset < member.compressedSize)
        return B_BAD_DATA;
    off_t dataAt = fLayout.start + off_t(dataOffset);
    // Never more than the member holds: its bytes are what a page shows, whatever its checksum,
    // as unzip shows them.
    size = size_t(std::min<uint64>(size, member.size));
    if (size == 0)
        return 0;
    if (member.method == kStored) {
        if (member.compressedSize < size || !read_exactly(fDescriptor, buffer, size, dataAt))
            return B_BAD_DATA;
        return ssize_t(size);
    }
    if (!inflate_start(fDescriptor, dataAt, member.compressedSize, static_cast<uint8*>(buffer),
                       size))
        return B_BAD_DATA;
    return ssize_t(size);
}

bool BZipReader::DirectoryIsSmall() const
{
    if (!fLayout.known)
        return uint64(fLayout.length) <= kSmallDirectory;
    return fLayout.directorySize <= kSmallDirectory &&
           fLayout.entries <= fLayout.directorySize / kEntrySize;
}

status_t BZipReader::OpenWithLibzip()
{
    fSource = std::make_unique<Source>(fDescriptor, fLayout.start, uint64(fLayout.length));
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&Source::Call, fSource.get(), &error);
    if (source) {
        fArchive = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!fArchive)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    return fArchive ? B_OK : B_BAD_TYPE;
}

ssize_t BZipReader::ReadWithLibzip(const char* name, void* buffer, size_t size)
{
    if (!fArchive && OpenWithLibzip() != B_OK)
        return B_BAD_DATA;
    zip_int64_t index = fAnyCase ? LocateInAnyCase(name)
                                 : zip_name_locate(fArchive, name, ZIP_FL_ENC_RAW);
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

// libzip's own folding follows the locale, which may fold letters outside ASCII too: the names
// are compared here as the walk compares them. libzip is used only for a small directory.
int64 BZipReader::LocateInAnyCase(const char* name)
{
    size_t length = std::strlen(name);
    zip_int64_t count = zip_get_num_entries(fArchive, 0);
    for (zip_int64_t i = 0; i < count; i++) {
        const char* entry = zip_get_name(fArchive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (entry && std::strlen(entry) == length &&
            same_in_any_case(reinterpret_cast<const uint8*>(entry), name, length))
            return i;
    }
    return -1;
}
