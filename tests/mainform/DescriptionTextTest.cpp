// Descriptions and names as the UTF-8 text of a modern page, and descript.ion files parsed.
#include "mainform/DescriptionText.h"
#include "mainform/Utf8Text.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

struct Case {
    std::string bytes;
    std::string text;
};

} // namespace

TEST(Utf8Text, NamesShowBadBytesAsReplacementsAndControlsAsPictures)
{
    const Case cases[] = {
        {"ősz Ű.txt", "ősz Ű.txt"},
        {"日本 😀", "日本 😀"},
        {"<b>&\"x\"'", "&lt;b&gt;&amp;&quot;x&quot;'"},
        // One U+FFFD for each maximal malformed sequence, as the classic page counts them.
        {"a\x80z", "a\uFFFDz"},
        {"a\xe2\x82z", "a\uFFFDz"},
        {"\xc0\xaf", "\uFFFD\uFFFD"},
        {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"cut\xf0\x9f\x98", "cut\uFFFD"},
        {"\xff\xfe", "\uFFFD\uFFFD"},
        // A real U+FFFD stays one.
        {"\xef\xbf\xbd", "\uFFFD"},
        // Controls would be errors in the page: C0 and DEL show as their pictures.
        {"tab\tline\nret\r\x01\x1b", "tab\u2409line\u240Aret\u240D\u2401\u241B"},
        {"del\x7f", "del\u2421"},
        {"nel\xc2\x85", "nel\uFFFD"},
        {"non\xef\xbf\xbe\xef\xb7\x90", "non\uFFFD\uFFFD"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8_html(c.bytes, TControls::Pictures), c.text) << c.bytes;
    // A text keeps its tabs and line breaks and loses the other controls.
    EXPECT_EQ(utf8_html("a\tb\r\nc\x01\x7f\xc2\x85 &", TControls::Dropped), "a\tb\r\nc &amp;");
    EXPECT_EQ(utf8_cleaned("<a\x80>", TControls::Dropped), "<a\uFFFD>");
}

TEST(Utf8Text, WellFormedUtf8IsTold)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"árvíztűrő 😀", true},
        {"\xef\xbf\xbd", true},
        {"\x81", false},
        {"\xc3", false},
        {"\xc0\x80", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"ok\xf0\x9f\x98", false},
        {std::string("nul\0inside", 10), true},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(is_utf8(bytes), valid) << bytes;
}

TEST(Utf8Text, CodePage437AgreesWithTheSystemConverter)
{
    iconv_t convert = iconv_open("UTF-8", "IBM437");
    if (convert == iconv_t(-1))
        GTEST_SKIP() << "the system has no converter for code page 437";
    for (int byte = 0x01; byte <= 0xFF; byte++) {
        char in[1] = {char(byte)};
        char out[8];
        char* inPointer = in;
        char* outPointer = out;
        size_t inLeft = 1, outLeft = sizeof out;
        ASSERT_NE(iconv(convert, &inPointer, &inLeft, &outPointer, &outLeft), size_t(-1)) << byte;
        EXPECT_EQ(cp437_to_utf8(std::string(1, char(byte))), std::string(out, outPointer))
            << std::hex << byte;
    }
    iconv_close(convert);
}

TEST(DescriptionText, Utf8IsKeptAndOtherBytesAreCodePage437)
{
    const Case cases[] = {
        {"Demo tape, 1994", "Demo tape, 1994"},
        {"Őszi zenék – ű", "Őszi zenék – ű"},
        {"\x81" "ber \x94l \x8E" "pfel", "über öl Äpfel"},
        {"\xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF", "░▒▓█▄▌▐▀"},
        {"\xC9\xCD\xBB\r\n\xBA\xB3\xBA\r\n\xC8\xCD\xBC", "╔═╗\r\n║│║\r\n╚═╝"},
        {"\xDA\xC4\xC2\xBF\xC3\xC5\xB4\xC0\xC1\xD9", "┌─┬┐├┼┤└┴┘"},
        // One bad byte makes the whole text code page 437, its UTF-8-looking bytes too.
        {"\xC5\x91 \x94", "┼æ ö"},
        // Controls are left out, tabs and line breaks kept; a DOS end-of-file mark ends it.
        {"a\x01\x07" "b\tc\n", "ab\tc\n"},
        {"text\r\n\x1A" "garbage after the end", "text\r\n"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(description_utf8(c.bytes), c.text) << c.bytes;
}

TEST(DescriptionText, PageTextEscapesMarkupAndKeepsLineBreaks)
{
    const Case cases[] = {
        {"Demo <tape> & \"more\"", "Demo &lt;tape&gt; &amp; &quot;more&quot;"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"one\r\ntwo\nthree\rfour", "one<br>two<br>three<br>four"},
        {"a\n\nb", "a<br><br>b"},
        // Blank lines at the end are not shown; blanks in front of a line are (centred art).
        {"x\r\n\r\n  \r\n", "x"},
        {"  centred\r\n", "  centred"},
        {"\xDA\xC4\xBF\r\n\xC0\xC4\xD9\r\n\x1A", "┌─┐<br>└─┘"},
        {"\x94<\x81>", "ö&lt;ü&gt;"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(description_html(c.bytes), c.text) << c.bytes;
}

TEST(DescriptIon, EachLineIsANameThenItsText)
{
    using Entries = std::vector<std::pair<std::string, std::string>>;
    const struct {
        std::string file;
        Entries entries;
    } cases[] = {
        {"song.mp3 My best song\r\nnotes.txt Read me first\r\n",
         {{"song.mp3", "My best song"}, {"notes.txt", "Read me first"}}},
        {"a.txt\tTabbed   text  \nb.txt    Many blanks", {{"a.txt", "Tabbed   text"}, {"b.txt", "Many blanks"}}},
        {"\"My Song.mp3\" Quoted because of the blank\n\"x y\"no blank after",
         {{"My Song.mp3", "Quoted because of the blank"}, {"x y", "no blank after"}}},
        // 4DOS keeps more after 0x04; only what comes before it is shown.
        {"game.zip A game\x04\xC2" "hidden part\r\n", {{"game.zip", "A game"}}},
        {"only.txt \x04" "hidden\n", {}},
        // Empty lines, a name without text, an unclosed quote and an empty name give nothing.
        {"\n\r\n   \nlonely.txt\nlonely2.txt   \n\"open quote.txt text\n\"\" empty name\n", {}},
        {"x.txt text\nno-newline-at-end.txt last", {{"x.txt", "text"}, {"no-newline-at-end.txt", "last"}}},
        // A name on several lines keeps its first; names are bytes, so case counts.
        {"a.txt first\na.txt second\nA.TXT upper\n", {{"a.txt", "first"}, {"A.TXT", "upper"}}},
        // A DOS end-of-file mark ends the file; bytes are kept as found.
        {"d.zip \x94sszes\r\n\x1A" "e.zip never\r\n", {{"d.zip", "\x94sszes"}}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_descript_ion(c.file), c.entries) << c.file;
}
