// The conversions that turn names and paths into page text, links and file names.
#include "mainform/TSiteGenerator.h"
#include "tests/TestTree.h"
#include "tests/mainform/RecordingHost.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The host is declared first, so it exists before the generator takes its address and is destroyed
// after it. The conversions leave their results in variables outside the fixture, such as k1 and
// ksize, so a result must be read before the next call that writes the same one.
class Conversions : public ::testing::Test {
protected:
    RecordingHost host;
    TSiteGenerator generator{&host};
};

} // namespace

TEST_F(Conversions, PageFileNamesTurnBlanksIntoUnderscores)
{
    // Each blank becomes one underscore, so two blanks give two. Tabs and the characters %, # and
    // ? pass through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Szép fájl.txt", "Szép_fájl.txt"},
        {"a  b", "a__b"},
        {"my index.html", "my_index.html"},
        {"tab\there%#?", "tab\there%#?"},
        {"", ""},
    };
    for (auto [in, out] : cases) {
        generator.konv1(in);
        EXPECT_EQ(k1, out) << in;
    }
    generator.konv1(nullptr);
    EXPECT_EQ(k1, "");
}

TEST_F(Conversions, ShownNamesAreEscapedAndCarryEntities)
{
    // Letters in the table get named entities, with ő and ű written as otilde and utilde. Other
    // characters beyond ASCII become decimal references: ñ is U+00F1, hence &#241;. Malformed
    // bytes become &#65533;, one for a cut sequence such as E2 82, but one for each byte of C0 AF
    // or ED A0 80.
    const std::pair<const char*, const char*> cases[] = {
        {"Szép fájl.txt", "Sz&eacute;p f&aacute;jl.txt"},
        {"ŐSZ Ű", "&Otilde;SZ &Utilde;"},
        {"áéíóúöüőű", "&aacute;&eacute;&iacute;&oacute;&uacute;&ouml;&uuml;&otilde;&utilde;"},
        {"ÁÉÍÓÚÖÜŐŰ", "&Aacute;&Eacute;&Iacute;&Oacute;&Uacute;&Ouml;&Uuml;&Otilde;&Utilde;"},
        {"a&b c", "a&amp;b c"},
        {"<script>alert(\"x\")</script>", "&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"},
        {"'#?%:", "'#?%:"},
        {"mañana", "ma&#241;ana"},
        {"日本", "&#26085;&#26412;"},
        {"😀", "&#128512;"},
        // A decomposed letter is not one of the table's letters: the accent is a reference.
        {"e\xcc\x81", "e&#769;"},
        // Malformed UTF-8: a stray continuation byte, a cut sequence, an overlong form.
        {"a\x80z", "a&#65533;z"},
        {"a\xe2\x82z", "a&#65533;z"},
        {"\xc0\xaf", "&#65533;&#65533;"},
        {"\xed\xa0\x80", "&#65533;&#65533;&#65533;"},
        {"", ""},
    };
    for (auto [in, out] : cases) {
        generator.konv2(in);
        EXPECT_EQ(k2, out) << in;
    }
}

TEST_F(Conversions, LinksArePercentEncodedOutsideTheSafeSet)
{
    // Encoding goes byte by byte over the UTF-8 text, so é gives %C3%A9. A percent sign is itself
    // encoded, which turns "%2:" into "%252%3A". The ampersand stays a link character but is
    // written as &amp; because the result goes into HTML.
    const std::pair<const char*, const char*> cases[] = {
        {"Szép fájl.txt", "Sz%C3%A9p%20f%C3%A1jl.txt"},
        {"../src/docs/a b.zip", "../src/docs/a%20b.zip"},
        {"a&b c", "a&amp;b%20c"},
        {"x#1?y=%2:z", "x%231%3Fy=%252%3Az"},
        {"q\"<>\\`{}|^", "q%22%3C%3E%5C%60%7B%7D%7C%5E"},
        {"keep-._~/!$'()*+,;=@AZaz09", "keep-._~/!$'()*+,;=@AZaz09"},
        {"a  b", "a%20%20b"},
        {"\t\x7f", "%09%7F"},
    };
    for (auto [in, out] : cases) {
        generator.konv3(in);
        EXPECT_EQ(k3, out) << in;
        generator.konv3b(in);
        EXPECT_EQ(k3b, out) << in;
    }
}

TEST_F(Conversions, EachLinkConversionKeepsToItsOwnSlot)
{
    // The second call must leave the first result alone, so that a caller can hold two links at
    // once.
    generator.konv3("x y");
    generator.konv3b("p q");
    EXPECT_EQ(k3, "x%20y");
    EXPECT_EQ(k3b, "p%20q");
}

TEST_F(Conversions, PicturePathsLoseTheTargetFolder)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* expected;
    };
    // The folder may end in a slash or not, and doubled slashes after it are dropped too. It must
    // match whole path components: "/boot/home/Mu" is only the beginning of the name "Murv", so
    // that path stays complete.
    const Case cases[] = {
        {"/boot/home/Murv/pic/a b.txt.jpg", "/boot/home/Murv", "pic/a b.txt.jpg"},
        {"/boot/home/Murv//pic/x.jpg", "/boot/home/Murv/", "pic/x.jpg"},
        {"/boot/home/Murv/pic/x.jpg", "/boot/home/Mu", "/boot/home/Murv/pic/x.jpg"},
        {"", "/boot/home/Murv", ""},
    };
    for (const Case& c : cases) {
        generator.relative0(c.path, c.folder);
        EXPECT_EQ(r0, c.expected) << c.path;
    }
}

TEST_F(Conversions, FileLinksLeadFromTheBaseFolderToTheFile)
{
    struct Case {
        const char* path;
        const char* base;
        const char* expected;
    };
    // The link climbs one ".." for each base component beyond the common part, then appends the
    // rest of the path. From "/srv/xy" to "/srv/x/y.txt" only "srv" is common, since names are
    // compared whole, which gives "../x/y.txt". When nothing remains on either side the link is
    // ".".
    const Case cases[] = {
        // Target and source side by side: ".." and the path from their parent on.
        {"/boot/home/src/docs/a b.zip", "/boot/home/Murv", "../src/docs/a b.zip"},
        // Any other pair still reaches the file.
        {"/boot/home/src/a.txt", "/var/www/site", "../../../boot/home/src/a.txt"},
        {"/data/src/a.txt", "/data/src/out", "../a.txt"},
        {"/data/src/a.txt", "/data", "src/a.txt"},
        {"/a.txt", "/", "a.txt"},
        {"/srv/x/y.txt", "/srv/xy", "../x/y.txt"},
        {"/srv/x", "/srv/x", "."},
        {"/srv/xy/z.txt", "/srv/x", "../xy/z.txt"},
        {"/srv", "/srv/x/y", "../.."},
        {"/", "/a/b", "../.."},
        {"/", "/", "."},
        // Paths written another way still go by their components.
        {"/srv//x/./y.txt", "/srv/x/", "y.txt"},
        {"/srv/x/", "/srv/./x", "."},
        // A base that is no absolute path leaves the link absolute.
        {"/srv/x/y.txt", "", "/srv/x/y.txt"},
    };
    for (const Case& c : cases) {
        generator.relative(c.path, c.base);
        EXPECT_EQ(r1, c.expected) << c.path << " from " << c.base;
    }
}

TEST_F(Conversions, SizesPickTheirUnitByTwoThresholds)
{
    // The unit is picked from the byte count before rounding. KB go to the nearest whole number:
    // 1535 / 1024 is just under 1.5 and gives 1, while 1536 gives 2. So 1048064 bytes, 1023.5 KB,
    // show as "1024 KB", still below the MB threshold of 1048576. MB keep two decimals, and a
    // negative size falls into the byte range.
    const std::pair<int64, const char*> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},
        {10240, "10 KB"},
        {1048063, "1023 KB"},
        {1048064, "1024 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.00 MB"},
        {1053818, "1.00 MB"},
        {1053819, "1.01 MB"},
        {1572864, "1.50 MB"},
        {104857600, "100.00 MB"},
        {2147483647, "2048.00 MB"},
        {2147483648LL, "2048.00 MB"},
        {4294967296LL, "4096.00 MB"},
        {-5, "-5 B"},
    };
    for (auto [size, text] : cases) {
        // Starts with old text to show that the result replaces the string and is not appended to
        // it.
        BString out("old");
        generator.ByteSizeStr(size, out);
        EXPECT_EQ(out, text) << size;
    }
}

TEST_F(Conversions, SizeIsReadWithoutWriteAccess)
{
    TestTree tree;
    std::string big = tree.File("big.txt", std::string(5000, 'x'));
    std::string locked = tree.File("locked.txt", "12345");
    // Without write permission for anyone, the size must be obtained without opening the file for
    // writing.
    chmod(locked.c_str(), 0444);

    generator.getsize(big.c_str());
    EXPECT_EQ(ksize, 5000);
    // A read-only file shows its own size, not the one read before it.
    generator.getsize(locked.c_str());
    EXPECT_EQ(ksize, 5);
    generator.getsize(tree.Path("gone.txt").c_str());
    // A missing file gives -1, which cannot be mistaken for the size 0 of an empty file.
    EXPECT_EQ(ksize, -1);

    // Past 2 GiB, without writing the bytes: a sparse file.
    std::string huge = tree.File("huge.bin");
    // This length is 2 to the power of 32, so a size cut to 32 bits would come out as 0. The check
    // is fatal because the file system may refuse such a length, and the size read afterwards
    // would then mean nothing.
    ASSERT_EQ(truncate(huge.c_str(), 4294967296LL), 0);
    generator.getsize(huge.c_str());
    EXPECT_EQ(ksize, 4294967296LL);
}
