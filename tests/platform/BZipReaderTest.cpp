#include "mainform/TSiteGenerator.h"
#include "platform/storage/BZipReader.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

class QuietHost : public TRunHost {
public:
    BString RunInput(TRunInput) override { return BString(); }
};

// What the page shows for a description member: its first 1024 bytes, up to a NUL byte.
std::string Shown(const std::string& member)
{
    std::string text = member.substr(0, 1024);
    return text.substr(0, text.find('\0'));
}

// Runs the zip tool; "" when it worked, else what it said.
std::string Zip(std::vector<std::string> args)
{
    args.insert(args.begin(), "zip");
    int status = -1;
    std::string errors;
    std::string out = RunProgram(args, &status, &errors);
    return status == 0 ? "" : "zip failed (" + std::to_string(status) + "): " + out + errors;
}

// Runs the zip tool inside `folder`, so the members keep the relative names given.
std::string ZipIn(const std::string& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), {"env", "-C", folder, "zip"});
    int status = -1;
    std::string errors;
    std::string out = RunProgram(args, &status, &errors);
    return status == 0 ? "" : "zip failed (" + std::to_string(status) + "): " + out + errors;
}

// What unzip extracts for the member, as the page would show it.
std::string UnzipShown(const std::string& archive)
{
    int status = -1;
    return Shown(RunProgram({"unzip", "-p", archive, "FILE_ID.DIZ"}, &status));
}

// An archive at `archive` whose only member is a top-level FILE_ID.DIZ holding `content`.
std::string MakeDizArchive(const TestTree& tree, const std::string& archive,
                           const std::string& content, std::vector<std::string> flags = {})
{
    std::string member = tree.File("members/FILE_ID.DIZ", content);
    std::vector<std::string> args = {"-q", "-j"};
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(archive);
    args.push_back(member);
    unlink(archive.c_str());
    return Zip(args);
}

std::string Described(TSiteGenerator& generator, const std::string& path)
{
    generator.Des(path.c_str());
    return std::string(des.String(), size_t(des.Length()));
}

std::string RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = char(random() & 0xff);
    return bytes;
}

// Distinct numbered CRLF lines, so a cut in the wrong place shows.
std::string NumberedLines(size_t bytes)
{
    std::string text;
    for (int line = 1; text.size() < bytes; line++)
        text += "line " + std::to_string(line) + " of the description\r\n";
    return text.substr(0, bytes);
}

uint16 le16(const std::string& bytes, size_t at)
{
    return uint16(uint8(bytes[at]) | (uint8(bytes[at + 1]) << 8));
}

const std::string kDescription = "  Murvatek test archive\r\n  \xb0\xb1\xb2 v1.0 \xdb\xdb\r\n";
// Looks like the start of a program, and holds no zip signature.
const std::string kStub = "\x7f" "ELF\x02\x01\x01" + std::string(4089, '\x90');
const std::string kTrailer = "-- appended by a download tool --\n" + std::string(200, '\x1a');

} // namespace

// The member's content, cut to 1024 bytes and at the first NUL, whatever the compression; the
// text must equal unzip's output for the same archive as well.
TEST(DesTest, MatchesUnzipForContentAndCompression)
{
    struct Content {
        const char* label;
        std::string bytes;
    };
    const std::vector<Content> contents = {
        {"empty", ""},
        {"one line without a break", "FANCY UTILITY v2.1"},
        {"CRLF lines and CP437 art", kDescription},
        {"bare CR and LF kept apart", "a\rb\nc\r\n\n\rd"},
        {"1023 bytes", NumberedLines(1023)},
        {"1024 bytes", NumberedLines(1024)},
        {"1025 bytes", NumberedLines(1025)},
        {"20000 bytes", NumberedLines(20000)},
        {"3000 incompressible bytes without NUL",
         [] {
             std::string bytes = RandomBytes(3000, 7);
             for (char& c : bytes)
                 c = c == '\0' ? 'z' : c;
             return bytes;
         }()},
        {"NUL inside", std::string("first part\0second part", 22)},
        {"NUL first", std::string("\0after", 6)},
        {"NUL right after byte 1024", NumberedLines(1024) + std::string("\0tail", 5)},
        {"NUL after byte 1024", NumberedLines(1500) + std::string("\0tail", 5)},
    };
    const std::vector<std::vector<std::string>> compressions = {
        {"-0"}, {"-9"}, {"-Z", "bzip2"}};
    TestTree tree;
    QuietHost host;
    TSiteGenerator generator{&host};
    for (const Content& content : contents) {
        for (const auto& compression : compressions) {
            SCOPED_TRACE(std::string(content.label) + ", zip " + compression.back());
            std::string archive = tree.Path("content.zip");
            ASSERT_EQ(MakeDizArchive(tree, archive, content.bytes, compression), "");
            std::string expected = Shown(content.bytes);
            EXPECT_EQ(Described(generator, archive), expected);
            EXPECT_EQ(UnzipShown(archive), expected);
        }
    }
}

// Archives laid out in the ways found in the wild: the text is unzip's in every one.
TEST(DesTest, MatchesUnzipForArchiveLayouts)
{
    TestTree tree;
    QuietHost host;
    TSiteGenerator generator{&host};
    std::string folder = tree.Folder("layout");
    tree.File("layout/FILE_ID.DIZ", kDescription);
    tree.File("layout/README.TXT", NumberedLines(3000));
    tree.File("layout/PROGRAM.EXE", RandomBytes(5000, 3));
    std::string plain = tree.Path("plain.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", plain, "FILE_ID.DIZ"}), "");
    std::string plainBytes = ReadFile(plain);
    ASSERT_FALSE(plainBytes.empty());

    struct Layout {
        const char* label;
        std::string archive;
    };
    std::vector<Layout> layouts;
    auto add = [&](const char* label, const std::string& name, const std::string& bytes) {
        layouts.push_back({label, tree.File(name, bytes)});
    };
    add("plain", "plain-copy.zip", plainBytes);
    add("program in front", "sfx.exe", kStub + plainBytes);
    add("data after", "tail.zip", plainBytes + kTrailer);
    add("program in front and data after", "sfx-tail.exe", kStub + plainBytes + kTrailer);

    // unzip writes out a member whose checksum does not match, and only complains.
    std::string badChecksum = plainBytes;
    size_t central = badChecksum.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    badChecksum.replace(14, 4, "\xde\xad\xbe\xef");
    badChecksum.replace(central + 16, 4, "\xde\xad\xbe\xef");
    add("checksum wrong", "checksum.zip", badChecksum);

    std::string adjusted = tree.File("sfx-adjusted.exe", kStub + plainBytes);
    ASSERT_EQ(Zip({"-q", "-A", adjusted}), "");
    ASSERT_NE(ReadFile(adjusted), kStub + plainBytes) << "zip -A left the offsets alone";
    layouts.push_back({"program in front, offsets adjusted", adjusted});

    std::string last = tree.Path("last.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", last, "README.TXT", "PROGRAM.EXE", "FILE_ID.DIZ"}), "");
    layouts.push_back({"among other members, stored last", last});

    std::string bare = tree.Path("bare.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", "-X", bare, "FILE_ID.DIZ", "README.TXT"}), "");
    layouts.push_back({"no extra fields", bare});

    // Written to a pipe: sizes follow the data in descriptors.
    int status = -1;
    std::string streamed =
        RunProgram({"env", "-C", folder, "zip", "-q", "-", "FILE_ID.DIZ", "README.TXT"}, &status);
    ASSERT_EQ(status, 0);
    add("streamed, with data descriptors", "streamed.zip", streamed);

    // zip64 end records: forced, and written by zip for a member read from standard input,
    // where the classic end record still holds the real offsets.
    std::string forced = tree.Path("zip64.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", "-fz", forced, "FILE_ID.DIZ"}), "");
    std::string piped = tree.Path("piped.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", piped, "FILE_ID.DIZ", "-"}), "");
    for (const std::string& zip64 : {forced, piped})
        ASSERT_NE(ReadFile(zip64).find("PK\x06\x07"), std::string::npos) << "no zip64 locator";
    layouts.push_back({"zip64, forced", forced});
    layouts.push_back({"zip64, piped member", piped});
    add("zip64, forced, program in front", "forced-sfx.exe", kStub + ReadFile(forced));
    add("zip64, piped member, program in front", "piped-sfx.exe", kStub + ReadFile(piped));
    add("zip64, piped member, data after", "piped-tail.zip", ReadFile(piped) + kTrailer);

    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.label);
        EXPECT_EQ(UnzipShown(layout.archive), kDescription);
        EXPECT_EQ(Described(generator, layout.archive), kDescription);
    }
}

// Only a top-level member named exactly FILE_ID.DIZ is the description; each member here holds
// its own name, so the test sees which one was read.
TEST(DesTest, OnlyTheExactTopLevelNameCounts)
{
    struct Case {
        std::vector<std::string> members;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{"file_id.diz"}, ""},
        {{"File_Id.Diz"}, ""},
        {{"sub/FILE_ID.DIZ"}, ""},
        {{"FILE_ID.DIZ.TXT"}, ""},
        {{"XFILE_ID.DIZ"}, ""},
        {{"FILE_ID.DI"}, ""},
        {{"FILE_ID.DIZ/readme"}, ""},
        {{"sub/FILE_ID.DIZ", "FILE_ID.DIZ"}, "FILE_ID.DIZ"},
        {{"file_id.diz", "FILE_ID.DIZ", "sub/FILE_ID.DIZ"}, "FILE_ID.DIZ"},
    };
    TestTree tree;
    QuietHost host;
    TSiteGenerator generator{&host};
    std::string found = tree.Path("found.zip");
    ASSERT_EQ(MakeDizArchive(tree, found, kDescription), "");
    int number = 0;
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& m : c.members)
            label += m + " ";
        SCOPED_TRACE(label);
        std::string folder = tree.Folder("names" + std::to_string(++number));
        for (const std::string& m : c.members)
            tree.File("names" + std::to_string(number) + "/" + m, m);
        std::string archive = tree.Path("names" + std::to_string(number) + ".zip");
        std::vector<std::string> args = {"-q", archive};
        args.insert(args.end(), c.members.begin(), c.members.end());
        ASSERT_EQ(ZipIn(folder, args), "");
        // A found description first, so a stale one would show.
        ASSERT_EQ(Described(generator, found), kDescription);
        EXPECT_EQ(Described(generator, archive), c.expected);
        EXPECT_EQ(UnzipShown(archive), c.expected);
    }
}

// Everything that holds no readable description leaves des empty, also right after a call that
// found one.
TEST(DesTest, NoReadableDescriptionLeavesItEmpty)
{
    TestTree tree;
    QuietHost host;
    TSiteGenerator generator{&host};
    std::string good = tree.Path("good.zip");
    ASSERT_EQ(MakeDizArchive(tree, good, kDescription), "");

    // Deflated, so damage to the stream is detected while the first bytes are decoded.
    std::string deflated = tree.Path("deflated.zip");
    ASSERT_EQ(MakeDizArchive(tree, deflated, NumberedLines(5000), {"-9"}), "");
    std::string bytes = ReadFile(deflated);
    ASSERT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    ASSERT_EQ(le16(bytes, 8), 8) << "not deflated";
    size_t central = bytes.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);

    std::vector<std::pair<const char*, std::string>> paths;
    auto add = [&](const char* label, const std::string& name, const std::string& content) {
        paths.emplace_back(label, tree.File(name, content));
    };

    std::string encrypted = tree.Path("encrypted.zip");
    ASSERT_EQ(MakeDizArchive(tree, encrypted, kDescription, {"-P", "secret"}), "");
    paths.emplace_back("encrypted member", encrypted);

    std::string other = tree.Path("other.zip");
    tree.File("other/README.TXT", "not a description");
    ASSERT_EQ(ZipIn(tree.Path("other"), {"-q", other, "README.TXT"}), "");
    paths.emplace_back("archive without the member", other);

    add("cut in half", "half.zip", bytes.substr(0, bytes.size() / 2));
    add("last byte missing", "short.zip", bytes.substr(0, bytes.size() - 1));
    std::string damaged = bytes;
    damaged.replace(central, 4, "XXXX");
    add("central directory damaged", "central.zip", damaged);
    damaged = bytes;
    // An invalid block type in the first byte of the compressed stream.
    damaged[30 + le16(bytes, 26) + le16(bytes, 28)] = '\xff';
    add("compressed data damaged", "stream.zip", damaged);
    add("leading bytes removed", "headless.zip", bytes.substr(100));

    add("text file", "notes.zip", "This is not an archive.\n" + NumberedLines(2000));
    add("empty file", "empty.zip", "");
    add("21 bytes", "tiny.zip", std::string("PK\x05\x06", 4) + std::string(17, '\0'));
    add("empty archive", "nothing.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    paths.emplace_back("folder", tree.Folder("folder.zip"));
    paths.emplace_back("missing path", tree.Path("missing.zip"));
    paths.emplace_back("dangling link", tree.Link("dangling.zip", tree.Path("gone.zip")));
    std::string fifo = tree.Path("fifo.zip");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    paths.emplace_back("named pipe", fifo);

    for (const auto& [label, path] : paths) {
        SCOPED_TRACE(label);
        ASSERT_EQ(Described(generator, good), kDescription);
        EXPECT_EQ(Described(generator, path), "");
    }
}

TEST(DesTest, PathWithShellCharacters)
{
    TestTree tree;
    QuietHost host;
    TSiteGenerator generator{&host};
    tree.Folder("it's \"odd\"; $HOME");
    std::string archive = tree.Path("it's \"odd\"; $HOME/a $x; \"b\" 'c' `d`.zip");
    ASSERT_EQ(MakeDizArchive(tree, archive, kDescription), "");
    EXPECT_EQ(Described(generator, archive), kDescription);
}

// The reader's own results, which Des relies on to tell the cases apart.
TEST(BZipReaderTest, ReportsWhyAMemberCannotBeRead)
{
    TestTree tree;
    std::string good = tree.Path("good.zip");
    ASSERT_EQ(MakeDizArchive(tree, good, kDescription), "");
    std::string encrypted = tree.Path("encrypted.zip");
    ASSERT_EQ(MakeDizArchive(tree, encrypted, kDescription, {"-P", "secret"}), "");
    std::string deflated = tree.Path("deflated.zip");
    ASSERT_EQ(MakeDizArchive(tree, deflated, NumberedLines(5000), {"-9"}), "");
    std::string bytes = ReadFile(deflated);
    bytes[30 + le16(bytes, 26) + le16(bytes, 28)] = '\xff';
    std::string damaged = tree.File("damaged.zip", bytes);
    std::string text = tree.File("text.zip", NumberedLines(100));

    struct Case {
        const char* label;
        std::string path;
        const char* member;
        status_t init;
        ssize_t read;
    };
    const std::vector<Case> cases = {
        {"readable", good, "FILE_ID.DIZ", B_OK, ssize_t(kDescription.size())},
        {"no such member", good, "file_id.diz", B_OK, B_ENTRY_NOT_FOUND},
        {"encrypted", encrypted, "FILE_ID.DIZ", B_OK, B_NOT_ALLOWED},
        {"damaged stream", damaged, "FILE_ID.DIZ", B_OK, B_BAD_DATA},
        {"not an archive", text, "FILE_ID.DIZ", B_BAD_TYPE, B_BAD_TYPE},
        {"folder", tree.Folder("folder"), "FILE_ID.DIZ", B_BAD_TYPE, B_BAD_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BZipReader reader(c.path.c_str());
        EXPECT_EQ(reader.InitCheck(), c.init);
        char buffer[1024];
        EXPECT_EQ(reader.ReadMember(c.member, buffer, sizeof(buffer)), c.read);
    }
    BZipReader missing(tree.Path("missing.zip").c_str());
    EXPECT_LT(missing.InitCheck(), B_OK);
    char buffer[16];
    EXPECT_LT(missing.ReadMember("FILE_ID.DIZ", buffer, sizeof(buffer)), 0);
}

// A member is read by its full path; a read stops at the size asked for, or at the member's end,
// and writes nothing past what it returns.
TEST(BZipReaderTest, ReadsNoMoreThanAskedOrHeld)
{
    TestTree tree;
    std::string folder = tree.Folder("tree");
    const std::string inner = NumberedLines(3000);
    tree.File("tree/docs/FILE_ID.DIZ", inner);
    tree.File("tree/FILE_ID.DIZ", kDescription);
    std::string archive = tree.Path("nested.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", "-9", archive, "FILE_ID.DIZ", "docs/FILE_ID.DIZ"}), "");

    struct Case {
        const char* member;
        size_t size;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"docs/FILE_ID.DIZ", 100, inner.substr(0, 100)},
        {"docs/FILE_ID.DIZ", 2999, inner.substr(0, 2999)},
        {"docs/FILE_ID.DIZ", 3000, inner},
        {"docs/FILE_ID.DIZ", 4096, inner},
        {"FILE_ID.DIZ", 1024, kDescription},
        {"FILE_ID.DIZ", 0, ""},
    };
    BZipReader reader(archive.c_str());
    ASSERT_EQ(reader.InitCheck(), B_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + std::to_string(c.size));
        std::vector<char> buffer(c.size + 64, '#');
        ssize_t read = reader.ReadMember(c.member, buffer.data(), c.size);
        ASSERT_EQ(read, ssize_t(c.expected.size()));
        EXPECT_EQ(std::string(buffer.data(), size_t(read)), c.expected);
        EXPECT_EQ(std::string(buffer.data() + read, buffer.size() - size_t(read)),
                  std::string(buffer.size() - size_t(read), '#'));
    }
}

// A reader that wants one member turns away an archive whose directory lacks it, and reads
// every other archive as a plain reader does, whatever stands in front of it or after it.
TEST(BZipReaderTest, AReaderForOneMemberOpensOnlyArchivesThatMayHoldIt)
{
    TestTree tree;
    std::string folder = tree.Folder("members");
    tree.File("members/FILE_ID.DIZ", kDescription);
    tree.File("members/README.TXT", NumberedLines(2000));
    tree.File("members/sub/FILE_ID.DIZ", "inner");
    std::string with = tree.Path("with.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", with, "README.TXT", "FILE_ID.DIZ"}), "");
    std::string without = tree.Path("without.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", without, "README.TXT", "sub/FILE_ID.DIZ"}), "");
    std::string zip64 = tree.Path("zip64.zip");
    ASSERT_EQ(ZipIn(folder, {"-q", "-fz", zip64, "README.TXT"}), "");
    std::string withBytes = ReadFile(with);
    std::string withoutBytes = ReadFile(without);
    // The directory says it holds more entries than it does: it cannot be read plainly.
    std::string shortBytes = withoutBytes;
    size_t end = shortBytes.rfind("PK\x05\x06");
    ASSERT_NE(end, std::string::npos);
    shortBytes[end + 8] = shortBytes[end + 10] = '\x09';

    struct Case {
        const char* label;
        std::string path;
        status_t init;
        ssize_t read;
    };
    const ssize_t found = ssize_t(kDescription.size());
    const std::vector<Case> cases = {
        {"holds it", with, B_OK, found},
        {"holds it, program in front", tree.File("with.exe", kStub + withBytes), B_OK, found},
        {"holds it, data after", tree.File("with-tail.zip", withBytes + kTrailer), B_OK, found},
        {"only below the top", without, B_ENTRY_NOT_FOUND, B_ENTRY_NOT_FOUND},
        {"lacks it, program in front", tree.File("without.exe", kStub + withoutBytes),
         B_ENTRY_NOT_FOUND, B_ENTRY_NOT_FOUND},
        {"zip64 records", zip64, B_ENTRY_NOT_FOUND, B_ENTRY_NOT_FOUND},
        {"directory shorter than it says", tree.File("short.zip", shortBytes),
         BZipReader(tree.Path("short.zip").c_str()).InitCheck(), B_BAD_TYPE},
        {"not an archive", tree.File("text.zip", NumberedLines(100)), B_BAD_TYPE, B_BAD_TYPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BZipReader reader(c.path.c_str(), "FILE_ID.DIZ");
        EXPECT_EQ(reader.InitCheck(), c.init);
        char buffer[1024];
        ssize_t read = reader.ReadMember("FILE_ID.DIZ", buffer, sizeof(buffer));
        EXPECT_EQ(read, c.read);
        if (read == found) {
            EXPECT_EQ(std::string(buffer, size_t(read)), kDescription);
        }
        // Whatever the reader for one member says, a plain reader finds the same member.
        BZipReader plain(c.path.c_str());
        char plainBuffer[1024];
        ssize_t plainRead = plain.ReadMember("FILE_ID.DIZ", plainBuffer, sizeof(plainBuffer));
        EXPECT_EQ(read >= 0, plainRead >= 0);
    }
}

namespace {

// The compression method a one-member archive's local header names.
uint16 MethodOf(const std::string& archive)
{
    return le16(ReadFile(archive), 8);
}

// Bytes the process holds on its heap now; the sanitizers keep their own count.
size_t HeapInUse()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

void Put16(std::string& out, uint32 value)
{
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32 value)
{
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

void Put64(std::string& out, uint64 value)
{
    Put32(out, uint32(value));
    Put32(out, uint32(value >> 32));
}

std::string RawDeflate(const std::string& bytes)
{
    z_stream stream = {};
    if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return "";
    std::string out(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? out : "";
}

// A zip64 archive (as zip writes one for more than 65 535 members) of `count` members named
// d/000000, d/000001 … holding their own number, with FILE_ID.DIZ holding `description` at
// index `position` (nowhere when it is `count` or more). The end records give the directory
// only in their zip64 form; `claimed` says how many entries they claim (0: `count`).
struct ManyMembers {
    size_t count = 300000;
    size_t position = 0;
    std::string description;
    bool deflated = false;
    uint64 claimed = 0;
};

std::string ManyMemberArchive(const ManyMembers& layout)
{
    std::string local;
    std::string central;
    size_t members = layout.count + (layout.position < layout.count ? 1 : 0);
    local.reserve(members * 48);
    central.reserve(members * 56);
    char name[16];
    for (size_t i = 0, number = 0; i < members; i++) {
        bool isDescription = i == layout.position;
        std::string memberName = "FILE_ID.DIZ";
        std::string data;
        if (!isDescription) {
            snprintf(name, sizeof(name), "d/%06zu", number++);
            memberName = name;
            data = memberName.substr(2);
        } else {
            data = layout.description;
        }
        uint32 crc = uint32(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                  uInt(data.size())));
        uint32 size = uint32(data.size());
        uint16 method = 0;
        if (isDescription && layout.deflated) {
            data = RawDeflate(data);
            method = 8;
        }
        uint32 offset = uint32(local.size());
        for (std::string* header : {&local, &central}) {
            bool isCentral = header == &central;
            Put32(*header, isCentral ? 0x02014b50 : 0x04034b50);
            if (isCentral)
                Put16(*header, 0x031e);
            Put16(*header, 20);
            Put16(*header, 0);
            Put16(*header, method);
            Put16(*header, 0);
            Put16(*header, 0x21);
            Put32(*header, crc);
            Put32(*header, uint32(data.size()));
            Put32(*header, size);
            Put16(*header, uint32(memberName.size()));
            Put16(*header, 0);
            if (isCentral) {
                Put16(*header, 0);
                Put16(*header, 0);
                Put16(*header, 0);
                Put32(*header, 0100644u << 16);
                Put32(*header, offset);
            }
            *header += memberName;
        }
        local += data;
    }
    uint64 entries = layout.claimed ? layout.claimed : members;
    std::string archive = std::move(local);
    uint64 directoryOffset = archive.size();
    archive += central;
    uint64 zip64At = archive.size();
    Put32(archive, 0x06064b50);
    Put64(archive, 44);
    Put16(archive, 45);
    Put16(archive, 45);
    Put32(archive, 0);
    Put32(archive, 0);
    Put64(archive, entries);
    Put64(archive, entries);
    Put64(archive, central.size());
    Put64(archive, directoryOffset);
    Put32(archive, 0x07064b50);
    Put32(archive, 0);
    Put64(archive, zip64At);
    Put32(archive, 1);
    Put32(archive, 0x06054b50);
    Put32(archive, 0);
    Put16(archive, 0xffff);
    Put16(archive, 0xffff);
    Put32(archive, 0xffffffff);
    Put32(archive, 0xffffffff);
    Put16(archive, 0);
    return archive;
}

} // namespace

// Nothing the reader is handed can make it wait: a named pipe without a writer, a device or a
// folder is turned away at once, whether named by path or handed over as a descriptor.
TEST(BZipReaderTest, NothingItIsHandedCanBlock)
{
    TestTree tree;
    std::string fifo = tree.Path("pipe.zip");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    std::string folder = tree.Folder("folder.zip");
    struct Case {
        const char* label;
        std::string path;
        bool byDescriptor;
        const char* wanted;
    };
    const std::vector<Case> cases = {
        {"named pipe by path", fifo, false, nullptr},
        {"named pipe by path, one member", fifo, false, "FILE_ID.DIZ"},
        {"named pipe by descriptor", fifo, true, "FILE_ID.DIZ"},
        {"device by path", "/dev/null", false, "FILE_ID.DIZ"},
        {"device by descriptor", "/dev/zero", true, "FILE_ID.DIZ"},
        {"folder by descriptor", folder, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int fd = -1;
        if (c.byDescriptor) {
            fd = open(c.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fd, 0) << strerror(errno);
        }
        {
            BZipReader reader = c.byDescriptor
                                    ? BZipReader(fd, c.wanted)
                                    : BZipReader(c.path.c_str(), c.wanted);
            EXPECT_EQ(reader.InitCheck(), B_BAD_TYPE);
            char buffer[64];
            EXPECT_EQ(reader.ReadMember("FILE_ID.DIZ", buffer, sizeof(buffer)), B_BAD_TYPE);
        }
        if (fd >= 0) {
            EXPECT_EQ(close(fd), 0) << "the reader closed the caller's descriptor";
        }
    }
    BZipReader none(-1, "FILE_ID.DIZ");
    EXPECT_EQ(none.InitCheck(), B_BAD_VALUE);
}

// Once the archive is open, replacing the file at its path (by another archive, or by a named
// pipe that would block whoever opened it) changes nothing: every member is read from the file
// that was checked, libzip's included, and the caller's descriptor keeps its offset and stays
// open.
TEST(BZipReaderTest, ReadsTheFileItCheckedAfterThePathIsReplaced)
{
    TestTree tree;
    const std::string original = "original\r\n" + NumberedLines(3000);
    const std::string replacement = "replacement\r\n" + NumberedLines(3000);
    struct Compression {
        std::string flag;
        uint16 method;
    };
    const std::vector<Compression> compressions = {{"-0", 0}, {"-9", 8}, {"bzip2", 12}};
    enum Opening { kDescriptorThenReader, kReaderOnDescriptor, kReaderOnPath };
    const std::vector<std::pair<Opening, const char*>> openings = {
        {kDescriptorThenReader, "descriptor opened, path replaced, reader made"},
        {kReaderOnDescriptor, "reader made on a descriptor, path replaced"},
        {kReaderOnPath, "reader made on the path, path replaced"},
    };
    int number = 0;
    for (const Compression& compression : compressions) {
        for (bool byPipe : {false, true}) {
            for (const auto& [opening, label] : openings) {
                SCOPED_TRACE(compression.flag + (byPipe ? ", by a named pipe, " : ", by an archive, ") +
                             label);
                std::vector<std::string> flags = {compression.flag};
                if (compression.flag == "bzip2")
                    flags = {"-Z", "bzip2"};
                std::string archive = tree.Path("archive" + std::to_string(++number) + ".zip");
                ASSERT_EQ(MakeDizArchive(tree, archive, original, flags), "");
                ASSERT_EQ(MethodOf(archive), compression.method);
                std::string other = tree.Path("other" + std::to_string(number) + ".zip");
                if (byPipe) {
                    ASSERT_EQ(mkfifo(other.c_str(), 0666), 0);
                } else {
                    ASSERT_EQ(MakeDizArchive(tree, other, replacement, flags), "");
                }

                int fd = -1;
                if (opening != kReaderOnPath) {
                    fd = open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    ASSERT_GE(fd, 0);
                }
                {
                    std::unique_ptr<BZipReader> reader;
                    if (opening == kDescriptorThenReader) {
                        ASSERT_EQ(rename(other.c_str(), archive.c_str()), 0);
                    }
                    if (opening == kReaderOnPath)
                        reader = std::make_unique<BZipReader>(archive.c_str(), "FILE_ID.DIZ");
                    else
                        reader = std::make_unique<BZipReader>(fd, "FILE_ID.DIZ");
                    if (opening != kDescriptorThenReader) {
                        ASSERT_EQ(rename(other.c_str(), archive.c_str()), 0);
                    }
                    ASSERT_EQ(reader->InitCheck(), B_OK);
                    char buffer[1024];
                    ASSERT_EQ(reader->ReadMember("FILE_ID.DIZ", buffer, sizeof(buffer)),
                              ssize_t(sizeof(buffer)));
                    EXPECT_EQ(std::string(buffer, sizeof(buffer)), original.substr(0, 1024));
                    if (fd >= 0) {
                        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
                    }
                }
                if (fd >= 0) {
                    EXPECT_EQ(close(fd), 0) << "the reader closed the caller's descriptor";
                }
            }
        }
    }
}

// Among 300 000 members the one wanted is found wherever it stands, and one that is missing is
// reported, while the heap holds no more than a fixed amount for the directory: libzip alone
// would keep tens of megabytes for it. A directory that claims more entries than it holds is
// too big to be left to libzip, and is turned away.
TEST(BZipReaderTest, FindsOneMemberAmongManyInBoundedMemory)
{
    const std::string deflatable = NumberedLines(3000);
    struct Case {
        const char* label;
        ManyMembers layout;
        status_t init;
        std::string expected;
        const char* asked = "FILE_ID.DIZ";
        bool anyCase = false;
    };
    const std::vector<Case> cases = {
        {"first", {300000, 0, kDescription}, B_OK, kDescription},
        {"last, asked for in any case", {300000, 300000 - 1, kDescription}, B_OK, kDescription,
         "file_Id.diz", true},
        {"in the middle", {300000, 150000, kDescription}, B_OK, kDescription},
        {"last", {300000, 300000 - 1, kDescription}, B_OK, kDescription},
        {"last, deflated", {300000, 300000 - 1, deflatable, true}, B_OK,
         deflatable.substr(0, 1024)},
        {"missing", {300000, 300000, ""}, B_ENTRY_NOT_FOUND, ""},
        {"missing, more entries claimed", {300000, 300000, "", false, 300005}, B_BAD_TYPE, ""},
    };
    TestTree tree;
    // The thread's fixed buffers are made by the first reader.
    std::string small = tree.Path("small.zip");
    ASSERT_EQ(MakeDizArchive(tree, small, kDescription), "");
    BZipReader(small.c_str(), "FILE_ID.DIZ").InitCheck();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = tree.File("many.zip", ManyMemberArchive(c.layout));
        if (c.layout.deflated) {
            // The archive as another reader sees it, so the test's maker is checked too.
            int status = -1;
            EXPECT_EQ(RunProgram({"unzip", "-p", path, "FILE_ID.DIZ"}, &status), deflatable);
        }
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        size_t before = HeapInUse();
        {
            BZipReader reader(fd, c.asked, c.anyCase);
            EXPECT_EQ(reader.InitCheck(), c.init);
            char buffer[1024];
            ssize_t read = reader.ReadMember(c.asked, buffer, sizeof(buffer));
            EXPECT_EQ(read, c.init == B_OK ? ssize_t(c.expected.size()) : c.init);
            if (read >= 0) {
                EXPECT_EQ(std::string(buffer, size_t(read)), c.expected);
            }
            size_t during = HeapInUse();
            EXPECT_LT(during, before + (1u << 20)) << "held " << during - before;
        }
        close(fd);
        // A plain reader walks the whole directory, and then the member's part of it.
        BZipReader plain(path.c_str());
        EXPECT_EQ(plain.InitCheck(), c.init == B_ENTRY_NOT_FOUND ? B_OK : c.init);
        char buffer[1024];
        ssize_t read = plain.ReadMember("FILE_ID.DIZ", buffer, sizeof(buffer));
        EXPECT_EQ(read, c.init == B_OK ? ssize_t(c.expected.size()) : c.init);
        EXPECT_EQ(plain.ReadMember("d/123456", buffer, sizeof(buffer)),
                  c.init == B_BAD_TYPE ? B_BAD_TYPE : 6);
    }
}

// A reader made for any case finds a member whatever the case of the ASCII letters of its name
// or of the name asked for, and only then: other bytes, the neighbours of letters ("@" and "`")
// and the rest of the path still count. Where several match, the first in the directory wins.
// The exact reader finds only the exact name. A reader for one member and a plain reader agree,
// whether the reader reads the member itself or leaves it to libzip (bzip2).
TEST(BZipReaderTest, FindsAMemberInAnyCaseOnlyWhenAskedTo)
{
    struct Case {
        std::vector<std::string> members; // in directory order
        std::string asked;
        bool anyCase;
        std::string found; // the member read; "" for none
    };
    const std::string latin1 = "le\xcdr\xc1s.txt"; // "leÍrÁs.txt" in ISO 8859-1
    const std::vector<Case> cases = {
        {{"FILE_ID.DIZ"}, "FILE_ID.DIZ", false, "FILE_ID.DIZ"},
        {{"FILE_ID.DIZ"}, "file_id.diz", false, ""},
        {{"file_id.diz"}, "FILE_ID.DIZ", false, ""},
        {{"FILE_ID.DIZ"}, "FILE_ID.DIZ", true, "FILE_ID.DIZ"},
        {{"FILE_ID.DIZ"}, "file_id.diz", true, "FILE_ID.DIZ"},
        {{"FILE_ID.DIZ"}, "File_Id.Diz", true, "FILE_ID.DIZ"},
        {{"file_id.diz"}, "FILE_ID.DIZ", true, "file_id.diz"},
        {{"File_Id.Diz"}, "FILE_ID.DIZ", true, "File_Id.Diz"},
        {{"README.TXT", "fILE_iD.dIZ"}, "FILE_ID.DIZ", true, "fILE_iD.dIZ"},
        {{"sub/FILE_ID.DIZ"}, "file_id.diz", true, ""},
        {{"SUB/FILE_ID.DIZ"}, "sub/file_id.diz", true, "SUB/FILE_ID.DIZ"},
        {{"FILE_ID.DIZ.TXT", "FILE_ID.DI"}, "file_id.diz", true, ""},
        // Folding only the bit that tells the cases apart would join these.
        {{"FILE@ID.DIZ"}, "file`id.diz", true, ""},
        {{"FILE[ID].DIZ"}, "file{id}.diz", true, ""},
        // Letters outside ASCII are bytes of an unknown encoding: they match only themselves.
        {{latin1}, "LE\xcdR\xc1S.TXT", true, latin1},
        {{latin1}, "le\xedr\xe1s.txt", true, ""},
        {{"file_id.diz", "FILE_ID.DIZ"}, "FILE_ID.DIZ", true, "file_id.diz"},
        {{"file_id.diz", "FILE_ID.DIZ"}, "FILE_ID.DIZ", false, "FILE_ID.DIZ"},
    };
    // Each member holds its own name, and enough more that bzip2 is worth using.
    auto content = [](const std::string& member) { return member + std::string(300, '='); };
    TestTree tree;
    int number = 0;
    for (const Case& c : cases) {
        for (bool bzip2 : {false, true}) {
            std::string label = c.asked + (c.anyCase ? " in any case" : " exactly") + " among";
            for (const std::string& m : c.members)
                label += " " + m;
            SCOPED_TRACE(label + (bzip2 ? ", bzip2" : ", stored"));
            std::string name = "case" + std::to_string(++number);
            std::string folder = tree.Folder(name);
            for (const std::string& m : c.members)
                tree.File(name + "/" + m, content(m));
            std::string archive = tree.Path(name + ".zip");
            std::vector<std::string> args = {"-q", "-0"};
            if (bzip2)
                args = {"-q", "-Z", "bzip2"};
            args.push_back(archive);
            args.insert(args.end(), c.members.begin(), c.members.end());
            ASSERT_EQ(ZipIn(folder, args), "");
            ASSERT_EQ(MethodOf(archive), bzip2 ? 12 : 0);

            std::string found = c.found.empty() ? "" : content(c.found);
            ssize_t expected = found.empty() ? ssize_t(B_ENTRY_NOT_FOUND) : ssize_t(found.size());
            int fd = open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            BZipReader one(fd, c.asked.c_str(), c.anyCase);
            EXPECT_EQ(one.InitCheck(), c.found.empty() ? B_ENTRY_NOT_FOUND : B_OK);
            BZipReader plain(archive.c_str(), nullptr, c.anyCase);
            EXPECT_EQ(plain.InitCheck(), B_OK);
            for (BZipReader* reader : {&one, &plain}) {
                char buffer[1024];
                ssize_t read = reader->ReadMember(c.asked.c_str(), buffer, sizeof(buffer));
                EXPECT_EQ(read, expected);
                if (read >= 0) {
                    EXPECT_EQ(std::string(buffer, size_t(read)), found);
                }
            }
            close(fd);
        }
    }
}

namespace {

// The archive with `comment` as its archive comment (the end record, last in `archive`, had
// none).
std::string Commented(std::string archive, const std::string& comment)
{
    size_t length = comment.size();
    archive[archive.size() - 2] = char(length & 0xff);
    archive[archive.size() - 1] = char(length >> 8);
    return archive + comment;
}

} // namespace

// The end record is searched for as unzip searches: over the last 64 KiB, after a comment or
// data appended, before data in front. A file that is no archive costs one read of its last
// page and, when longer than two pages, four bytes of its start (a shorter one is read whole
// at once); the rest of the window is read only when it starts as an archive or a program
// does.
TEST(BZipReaderTest, FindsTheEndRecordReadingLittleOfOtherFiles)
{
    TestTree tree;
    std::string plain = tree.Path("plain.zip");
    ASSERT_EQ(MakeDizArchive(tree, plain, kDescription), "");
    std::string zip = ReadFile(plain);
    const std::string shortComment = "Visit our board at 555-0100\r\n";
    const std::string longComment = NumberedLines(20000);
    const std::string picture = "GIF89a" + RandomBytes(5000, 7);
    struct Case {
        const char* label;
        std::string bytes;
        std::string shown;
        uint64 reads;    // 0: not counted
        uint64 mostRead; // bytes; 0: not counted
    };
    const Case cases[] = {
        {"no comment", zip, kDescription, 0, 0},
        {"a short comment", Commented(zip, shortComment), kDescription, 0, 0},
        {"a comment longer than a page", Commented(zip, longComment), kDescription, 0, 0},
        {"a program in front, a long comment", kStub + Commented(zip, longComment), kDescription,
         0, 0},
        {"a picture in front, a short comment", picture + Commented(zip, shortComment),
         kDescription, 0, 0},
        // unzip finds this one; it is the price of not reading 64 KiB of every other file.
        {"a picture in front, a long comment", picture + Commented(zip, longComment), "", 2,
         4096 + 4},
        // Beyond the window: not looked for (unzip goes on searching the whole file).
        {"70 000 bytes appended", zip + RandomBytes(70000, 5), "", 0, 0},
        {"empty", "", "", 0, 0},
        {"10 bytes", "PK\x05\x06 bytes", "", 0, 0},
        {"21 bytes", std::string(21, 'x'), "", 0, 0},
        {"22 bytes, no record", std::string(22, 'x'), "", 1, 22},
        {"3000 bytes of text", NumberedLines(3000), "", 1, 3000},
        {"6000 bytes of text", NumberedLines(6000), "", 1, 6000},
        {"two pages of noise", RandomBytes(8192, 3), "", 1, 8192},
        {"two pages and a byte of noise", RandomBytes(8193, 4), "", 2, 4096 + 1 + 4},
        // Read whole, a file of two pages shows its archive behind a comment that begins on
        // the first page; unzip finds it too.
        {"a picture in front, a comment into the last page, two pages in all",
         "GIF89a" + RandomBytes(2500, 8) + Commented(zip, NumberedLines(8192 - 2506 - zip.size())),
         kDescription, 0, 0},
        {"100 000 bytes of noise", RandomBytes(100000, 9), "", 2, 4096 + 4},
        {"a program that is no archive", kStub + RandomBytes(100000, 11), "", 3,
         22 + 65535 + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string path = tree.File("probe.bin", c.bytes);
        platform::ZipReads before = platform::ZipReadsOnThisThread();
        std::string shown;
        {
            BZipReader reader(path.c_str(), "FILE_ID.DIZ");
            char buffer[1025];
            ssize_t length = reader.InitCheck() == B_OK
                                 ? reader.ReadMember("FILE_ID.DIZ", buffer, 1024)
                                 : ssize_t(-1);
            if (length >= 0)
                shown.assign(buffer, size_t(length));
        }
        platform::ZipReads after = platform::ZipReadsOnThisThread();
        EXPECT_EQ(shown, c.shown);
        if (c.shown == kDescription) {
            EXPECT_EQ(UnzipShown(path), c.shown) << "unzip differs";
        }
        if (c.reads > 0) {
            EXPECT_EQ(after.reads - before.reads, c.reads);
        }
        if (c.mostRead > 0) {
            EXPECT_LE(after.bytes - before.bytes, c.mostRead);
        }
        if (c.bytes.size() < 22) {
            EXPECT_EQ(after.reads, before.reads) << "a file shorter than an end record was read";
        }
    }
}
