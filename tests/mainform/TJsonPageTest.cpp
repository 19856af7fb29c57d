// The folder as JSON from facts alone: the document's fields, the strings whatever bytes the
// names hold, sizes and descriptions that may be missing, times, links, and a strict reader of
// our own that proves every document is valid JSON that gives the names back.
#include "mainform/TJsonPage.h"
#include "tests/mainform/PageLinks.h"
#include "tests/mainform/SampleFacts.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// A JSON value as a strict reader finds it: objects keep their keys in order.
struct JValue {
    // A value starts as Null, so a default-made JValue reads as null with empty text, and each
    // reading method sets the kind it found.
    enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
    bool truth = false;
    std::string text; // a number's digits, a string's UTF-8
    std::vector<JValue> items;
    std::vector<std::pair<std::string, JValue>> members;

    // Finds the first member with this key. A key that isn't there gives a stand-alone value with
    // no members, so lookups can be chained on it without a crash.
    const JValue& operator[](const std::string& key) const
    {
        for (const auto& member : members)
            if (member.first == key)
                return member.second;
        // Static because a reference to it is returned. Its kind is Null, the same as a real
        // null's, so the text "(missing)" is what tells the two apart.
        static const JValue missing = [] {
            JValue value;
            value.text = "(missing)";
            return value;
        }();
        return missing;
    }
};

// RFC 8259, strictly: no trailing commas, no raw controls in strings, well-formed UTF-8, paired
// surrogates, nothing after the value but blanks. `error` says where it failed.
class JsonReader {
public:
    // Keeps a reference to the text, not a copy, so the string must outlive the reader.
    explicit JsonReader(const std::string& text) : fText(text) {}

    bool Read(JValue* value, std::string* error)
    {
        // The comma operator skips closing blanks before the end is checked, so "{} \n" passes and
        // "{} x" fails at the x.
        bool done = Value(value) && (Blanks(), fAt == fText.size());
        if (!done)
            *error = "not JSON at byte " + std::to_string(fAt);
        return done;
    }

private:
    void Blanks()
    {
        while (fAt < fText.size() && (fText[fAt] == ' ' || fText[fAt] == '\t' ||
                                      fText[fAt] == '\n' || fText[fAt] == '\r'))
            fAt++;
    }
    // Moves past the word only when it matches, so Value can try one word after another from the
    // same place. Near the end of the text compare() sees fewer characters, which then differ from
    // the word.
    bool Literal(const char* word)
    {
        std::string w(word);
        if (fText.compare(fAt, w.size(), w) != 0)
            return false;
        fAt += w.size();
        return true;
    }
    // Chooses by the first character after the blanks. Each branch starts on that character, so
    // the methods for arrays, objects and strings step over their own opening mark.
    bool Value(JValue* value)
    {
        Blanks();
        if (fAt >= fText.size())
            return false;
        char c = fText[fAt];
        if (c == '{')
            return ObjectValue(value);
        if (c == '[')
            return ArrayValue(value);
        // The comma operator sets the kind first and hands back the result of StringValue, which
        // appends to the text and so needs it empty at the start.
        if (c == '"')
            return (value->kind = JValue::String, StringValue(&value->text));
        if (Literal("null"))
            return (value->kind = JValue::Null, true);
        if (Literal("true"))
            return (value->kind = JValue::Bool, value->truth = true, true);
        if (Literal("false"))
            return (value->kind = JValue::Bool, true);
        // Whatever is left must be a number. A stray ']' or ',' ends up here too, and fails
        // because it has no digits.
        return NumberValue(value);
    }
    // Takes whole numbers with an optional minus. At a fraction or an exponent it stops after the
    // digits, and the caller then fails on the character that follows.
    bool NumberValue(JValue* value)
    {
        size_t start = fAt;
        if (fAt < fText.size() && fText[fAt] == '-')
            fAt++;
        size_t digits = fAt;
        while (fAt < fText.size() && isdigit(static_cast<unsigned char>(fText[fAt])))
            fAt++;
        // No digits at all is refused, and so is a leading zero with more behind it: "0" and "-0"
        // pass, "01" and "-" don't.
        if (fAt == digits || (fText[digits] == '0' && fAt - digits > 1))
            return false;
        value->kind = JValue::Number;
        // The digits stay text, so a size beyond what a double can hold exactly is compared digit
        // by digit, without rounding.
        value->text = fText.substr(start, fAt - start);
        return true;
    }
    bool ArrayValue(JValue* value)
    {
        value->kind = JValue::Array;
        fAt++;
        Blanks();
        // An empty array is accepted here alone. Once in the loop, a value must follow each comma,
        // which is how "[1,]" is refused.
        if (fAt < fText.size() && fText[fAt] == ']')
            return (fAt++, true);
        for (;;) {
            JValue item;
            if (!Value(&item))
                return false;
            value->items.push_back(item);
            Blanks();
            if (fAt >= fText.size())
                return false;
            // The character is consumed by the first test, so the comma test below looks one back.
            // Anything but ']' or ',' after an item is an error.
            if (fText[fAt++] == ']')
                return true;
            if (fText[fAt - 1] != ',')
                return false;
        }
    }
    bool ObjectValue(JValue* value)
    {
        value->kind = JValue::Object;
        fAt++;
        Blanks();
        if (fAt < fText.size() && fText[fAt] == '}')
            return (fAt++, true);
        for (;;) {
            Blanks();
            std::string key;
            // The quote is checked before StringValue, which skips one character without looking
            // at it. Inside the loop a key is required, so "{\"a\":1,}" fails at the brace.
            if (fAt >= fText.size() || fText[fAt] != '"' || !StringValue(&key))
                return false;
            Blanks();
            if (fAt >= fText.size() || fText[fAt++] != ':')
                return false;
            JValue member;
            if (!Value(&member))
                return false;
            // Repeated keys are all kept in the order read; a lookup by name then gives the first.
            value->members.emplace_back(key, member);
            Blanks();
            if (fAt >= fText.size())
                return false;
            if (fText[fAt++] == '}')
                return true;
            if (fText[fAt - 1] != ',')
                return false;
        }
    }
    static void Put(uint32_t point, std::string* out)
    {
        if (point < 0x80) {
            *out += char(point);
        } else if (point < 0x800) {
            *out += char(0xC0 | (point >> 6));
            *out += char(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            *out += char(0xE0 | (point >> 12));
            *out += char(0x80 | ((point >> 6) & 0x3F));
            *out += char(0x80 | (point & 0x3F));
        } else {
            *out += char(0xF0 | (point >> 18));
            *out += char(0x80 | ((point >> 12) & 0x3F));
            *out += char(0x80 | ((point >> 6) & 0x3F));
            *out += char(0x80 | (point & 0x3F));
        }
    }
    bool Hex4(uint32_t* point)
    {
        // Checking for all four digits at once lets the loop read without a bounds test.
        if (fAt + 4 > fText.size())
            return false;
        *point = 0;
        for (int i = 0; i < 4; i++) {
            char c = fText[fAt++];
            // Both letter cases count as hex digits. "00e9" builds up as 0, 0, 14, then 14 * 16 +
            // 9 = 233.
            int digit = isdigit(static_cast<unsigned char>(c)) ? c - '0'
                        : c >= 'a' && c <= 'f'                 ? c - 'a' + 10
                        : c >= 'A' && c <= 'F'                 ? c - 'A' + 10
                                                               : -1;
            if (digit < 0)
                return false;
            *point = *point * 16 + uint32_t(digit);
        }
        return true;
    }
    // One raw UTF-8 character, checked as strictly as the text of a JSON document must be.
    bool RawCharacter(std::string* out)
    {
        // Past the end this gives 0, which isn't a continuation byte, so a sequence cut off by the
        // end of the text fails below without a read out of bounds.
        const auto at = [&](size_t i) {
            return i < fText.size() ? static_cast<unsigned char>(fText[i]) : 0;
        };
        unsigned char lead = at(fAt);
        // The length follows from the lead byte. Length 0 marks bytes that can't start a
        // character: continuation bytes, C0 and C1, which could only begin overlong forms, and F5
        // upwards, which would pass U+10FFFF.
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                    : lead >= 0xE0 && lead <= 0xEF     ? 3
                                    : lead >= 0xF0 && lead <= 0xF4     ? 4
                                                                       : 0;
        // Controls below 0x20 must be escaped in JSON, so a raw one is an error. A raw 0x7F is
        // allowed by the grammar and passes.
        if (length == 0 || lead < 0x20)
            return false;
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; i++) {
            if ((at(fAt + i) & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (at(fAt + i) & 0x3F);
        }
        // The least code point that needs each length, indexed by the length. E0 80 AF would give
        // 0x2F, below 0x800, and is refused as overlong.
        static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < kLeast[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        // Copied as the original bytes, and only after every check, so a refused character adds
        // nothing to the output.
        out->append(fText, fAt, length);
        fAt += length;
        return true;
    }
    // Expects to stand on the opening quote and ends just past the closing one. It appends to
    // `out`, so callers pass an empty string.
    bool StringValue(std::string* out)
    {
        fAt++;
        for (;;) {
            if (fAt >= fText.size())
                return false;
            char c = fText[fAt];
            if (c == '"')
                return (fAt++, true);
            // Everything but a backslash is read as a whole UTF-8 character, so a quote or
            // backslash is only looked for at the start of a character.
            if (c != '\\') {
                if (!RawCharacter(out))
                    return false;
                continue;
            }
            fAt++;
            if (fAt >= fText.size())
                return false;
            char e = fText[fAt++];
            static const std::map<char, char> kSimple = {{'"', '"'}, {'\\', '\\'}, {'/', '/'},
                                                         {'b', '\b'}, {'f', '\f'}, {'n', '\n'},
                                                         {'r', '\r'}, {'t', '\t'}};
            if (kSimple.count(e)) {
                *out += kSimple.at(e);
                continue;
            }
            uint32_t point, low;
            if (e != 'u' || !Hex4(&point))
                return false;
            // A low surrogate may only come second in a pair, so one met first is an error.
            if (point >= 0xDC00 && point <= 0xDFFF)
                return false;
            if (point >= 0xD800 && point <= 0xDBFF) {
                // The order of the tests matters: Hex4 must succeed before `low` has a value to
                // compare.
                if (!Literal("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF)
                    return false;
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            }
            Put(point, out);
        }
    }

    const std::string& fText;
    // The next byte to read. It doesn't go past the end of the text, and after a failure it tells
    // about where the reader gave up.
    size_t fAt = 0;
};

// A failed read is reported with the whole text but doesn't stop the test: the caller gets
// whatever was read so far, and its own checks go on from there.
JValue parsed(const std::string& text)
{
    JValue value;
    std::string error;
    EXPECT_TRUE(JsonReader(text).Read(&value, &error)) << error << "\n" << text;
    return value;
}

// The source and the target lie side by side, so a relative link from a page to a file climbs
// once: "../Music/Rock/demo.zip".
TSiteSettings settings_for()
{
    TSiteSettings settings;
    settings.source = "/home/u/Music";
    settings.target = "/home/u/Murv";
    settings.targetReal = "/home/u/Murv";
    return settings;
}

using sample::file_row;
using sample::folder_row;
using sample::rock_folder;

std::string json_of(const TFolderFacts& facts, const TSiteSettings& settings)
{
    TPageOut out;
    build_json_page(facts, settings, &out);
    return out.Joined();
}

// The single row of a folder holding `row` only, as read back.
JValue row_of(const TRowFacts& row, const TSiteSettings& settings = settings_for())
{
    TFolderFacts facts = rock_folder();
    facts.rows = {row};
    JValue document = parsed(json_of(facts, settings));
    EXPECT_EQ(document["rows"].items.size(), 1u);
    // EXPECT_EQ above doesn't end the test, so an empty list must be caught here before the first
    // item is taken.
    return document["rows"].items.empty() ? JValue() : document["rows"].items[0];
}

} // namespace

TEST(JsonPage, FolderPageAndRootPageAsDocuments)
{
    TFolderFacts root;
    root.root = true;
    root.path = "/home/u/Music";
    root.holderName = "Music";
    root.pageName = "index.html";
    // This title must not show up in the document: the root's title is the typed one, or else the
    // name in holderName.
    root.title = "ignored";
    root.rows = {folder_row()};
    // Each expected document is compared as a beginning, so a case can give the whole text or just
    // the fields it is about.
    const struct {
        TFolderFacts facts;
        std::string typedTitle;
        std::string document;
    } cases[] = {
        {rock_folder(), "Typed",
         "{\"version\":1,\"title\":\"Rock\",\"titleBytes\":null,\"path\":\"/home/u/Music/Rock\","
         "\"pathBytes\":null,\"page\":\"MusicRock.html\",\"parent\":\"index.html\","
         "\"way\":[{\"name\":\"Music\",\"nameBytes\":null,\"page\":\"index.html\"}],\"rows\":[\n"
         "{\"name\":\"Old Songs\",\"nameBytes\":null,\"kind\":\"folder\","
         "\"link\":\"RockOld_Songs.html\",\"page\":\"RockOld_Songs.html\",\"size\":null,"
         "\"modified\":\"2001-09-09T01:46:40Z\",\"description\":null,\"symlink\":false},\n"
         "{\"name\":\"demo.zip\",\"nameBytes\":null,\"kind\":\"file\","
         "\"link\":\"../Music/Rock/demo.zip\",\"page\":null,\"size\":1572864,"
         "\"modified\":\"2001-09-09T01:46:40Z\",\"description\":\"Demo tape, 1994\","
         "\"symlink\":false}\n]}\n"},
        // The root: the typed title, no page above, no way.
        {root, "My music",
         "{\"version\":1,\"title\":\"My music\",\"titleBytes\":null,\"path\":\"/home/u/Music\","
         "\"pathBytes\":null,\"page\":\"index.html\",\"parent\":null,\"way\":[],\"rows\":[\n"
         "{\"name\":\"Old Songs\",\"nameBytes\":null,\"kind\":\"folder\","
         "\"link\":\"RockOld_Songs.html\",\"page\":\"RockOld_Songs.html\",\"size\":null,"
         "\"modified\":\"2001-09-09T01:46:40Z\",\"description\":null,\"symlink\":false}\n]}\n"},
        // No typed title: the source folder's own name.
        {root, "", "{\"version\":1,\"title\":\"Music\","},
    };
    for (const auto& c : cases) {
        TSiteSettings settings = settings_for();
        settings.title = c.typedTitle;
        std::string document = json_of(c.facts, settings);
        // Text after the expected part isn't compared here. For the full documents the parse below
        // still refuses anything but blanks after the closing brace.
        EXPECT_EQ(document.substr(0, c.document.size()), c.document);
        parsed(document);
    }
    TFolderFacts empty = rock_folder();
    empty.rows.clear();
    // A folder without rows must still have an empty array. The kind shows that the key is there
    // as well, since a missing one would read as Null.
    EXPECT_EQ(parsed(json_of(empty, settings_for()))["rows"].kind, JValue::Array);
}

TEST(JsonPage, StringsEscapeQuotesBackslashesControlsAndReplaceBadBytes)
{
    // Some literals are split because a hex escape takes in every hex digit after it: "\xff" "a"
    // is two bytes, while "\xffa" would be one escape too large for a char. The string with a zero
    // byte needs its length given.
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {std::string("\x00\x01\t\n\x1f", 5), "\"\\u0000\\u0001\\u0009\\u000a\\u001f\""},
        {"\x7f", "\"\\u007f\""},
        {"\xC2\x80\xC2\x9F", "\"\\u0080\\u009f\""},           // C1 controls
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9", "\"a\\u2028b\\u2029\""}, // line and paragraph separators
        {"Őszi zenék € 😀", "\"Őszi zenék € 😀\""},           // well-formed UTF-8 as it is
        {"\xff" "a\xfe", "\"\uFFFD" "a\uFFFD\""},
        {"\xE2\x82", "\"\uFFFD\uFFFD\""},                     // a cut sequence: one per byte
        {"\xC0\xAF", "\"\uFFFD\uFFFD\""},                     // overlong
        {"\xED\xA0\x80", "\"\uFFFD\uFFFD\uFFFD\""},           // a surrogate
        {"\xF4\x90\x80\x80", "\"\uFFFD\uFFFD\uFFFD\uFFFD\""}, // past U+10FFFF
        {"\xE9t\xE9", "\"\uFFFDt\uFFFD\""},                   // Latin-1
        {"/", "\"/\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(json_string(c.bytes), c.json) << c.bytes;
        // Reads the expected text itself, which proves that the table holds valid JSON strings.
        JValue value = parsed(c.json);
        EXPECT_EQ(value.kind, JValue::String);
    }
}

TEST(JsonPage, NamesThatAreNotUtf8KeepTheirBytesPercentEncoded)
{
    // A name counts as exact when it is well-formed UTF-8. A quote or a control is escaped in the
    // JSON and costs nothing, while one bad byte is enough to need nameBytes.
    const struct {
        std::string name;
        std::string text;
        bool exact;
    } cases[] = {
        {"song.mp3", "song.mp3", true},
        {"Őszi \"dal\".mp3", "Őszi \"dal\".mp3", true},
        {"caf\xE9 #1?.txt", "caf\uFFFD #1?.txt", false},
        {std::string("a\x01\xff", 3), "a\x01\uFFFD", false},
    };
    for (const auto& c : cases) {
        TRowFacts row = file_row();
        row.name = c.name;
        row.path = row.target = "/home/u/Music/Rock/" + c.name;
        JValue value = row_of(row);
        EXPECT_EQ(value["name"].text, c.text);
        if (c.exact) {
            EXPECT_EQ(value["nameBytes"].kind, JValue::Null) << c.name;
        } else {
            // Stops here if there are no bytes, since decoding the text of another kind of value
            // would prove nothing.
            ASSERT_EQ(value["nameBytes"].kind, JValue::String) << c.name;
            EXPECT_EQ(percent_decoded(value["nameBytes"].text), c.name);
        }
    }
    TFolderFacts facts = rock_folder();
    // The literal is split before "ck" because c is a hex digit and would join the escape.
    facts.title = "R\xF6" "ck";
    facts.path = "/home/u/Music/R\xF6" "ck";
    JValue document = parsed(json_of(facts, settings_for()));
    EXPECT_EQ(document["title"].text, "R\uFFFD" "ck");
    EXPECT_EQ(document["titleBytes"].text, "R%F6ck");
    // The slashes stay as they are in the encoded path; the byte F6 becomes %F6.
    EXPECT_EQ(document["pathBytes"].text, "/home/u/Music/R%F6ck");
}

TEST(JsonPage, SizesAndDescriptionsThatAreMissingAreNull)
{
    // Zero is a real size and stays a number, while -1 gives null. 9007199254740993 is 2^53 + 1,
    // which a double can't hold, so it shows that no digit is lost. A description with nothing
    // left before the 0x1A, or with line ends alone, gives null, not an empty string.
    const struct {
        bool folder;
        int64 size;
        std::string description;
        std::string sizeJson; // the number's digits, or "null"
        std::string descriptionText; // "(null)" for null
    } cases[] = {
        {false, 1572864, "Demo", "1572864", "Demo"},
        {false, 0, "", "0", "(null)"},
        {false, -1, "", "null", "(null)"},
        {false, 9007199254740993, "x", "9007199254740993", "x"},
        {true, 4096, "", "null", "(null)"}, // a folder has no size of its own
        {false, 10, "\x1A" "after the end mark", "10", "(null)"},
        {false, 10, "\r\n\r\n", "10", "(null)"},
    };
    for (const auto& c : cases) {
        TRowFacts row = c.folder ? folder_row() : file_row();
        row.size = c.size;
        row.description = c.description;
        JValue value = row_of(row);
        // Turns null into a word so that both outcomes fit in one column of the table.
        EXPECT_EQ(value["size"].kind == JValue::Null ? "null" : value["size"].text, c.sizeJson);
        EXPECT_EQ(value["description"].kind == JValue::Null ? "(null)"
                                                            : value["description"].text,
                  c.descriptionText)
            << c.description;
    }
}

TEST(JsonPage, DescriptionsAreDecodedFromTheDosCodePageWithTheirLines)
{
    // CR LF, a lone CR and a lone LF each become one "\n", and line ends at the close are dropped.
    // Bytes that already form UTF-8 are kept and not decoded a second time. A tab survives, the
    // bell 0x07 doesn't.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xC9\xCD\xBB Demo \xDB\xB2\xB1\xB0", "╔═╗ Demo █▓▒░"},
        {"Line one\r\nLine two\rLine three\nend\r\n\r\n", "Line one\nLine two\nLine three\nend"},
        {"Bj\x94rk \x81" "ber", "Björk über"},
        {"Már UTF-8 \"idézet\"", "Már UTF-8 \"idézet\""},
        {"tab\there\x07 bell", "tab\there bell"},
    };
    for (const auto& c : cases) {
        TRowFacts row = file_row();
        row.description = c.bytes;
        EXPECT_EQ(row_of(row)["description"].text, c.text) << c.bytes;
    }
}

TEST(JsonPage, TimesAreRfc3339InUtc)
{
    // The range is the years 0000 to 9999, as the format has four digits for the year. The seconds
    // on both sides of each limit are tried: 253402300799 is the last that has a text,
    // 253402300800 the first that has none.
    const struct {
        int64 seconds;
        std::string text; // "" for none
    } cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1000000000, "2001-09-09T01:46:40Z"},
        {-1, "1969-12-31T23:59:59Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, ""},
        {-62167219201, ""}, // the last second of the year -1
        {-62167219200, "0000-01-01T00:00:00Z"},
        {INT64_MAX, ""},
    };
    for (const auto& c : cases) {
        // The same time is checked twice, from the function directly and through a row, where the
        // empty text must turn into null.
        EXPECT_EQ(rfc3339_utc(c.seconds), c.text) << c.seconds;
        TRowFacts row = file_row();
        row.modified = c.seconds;
        JValue value = row_of(row);
        EXPECT_EQ(value["modified"].kind == JValue::Null ? "" : value["modified"].text, c.text);
    }
}

TEST(JsonPage, LinksAreTheLinksOfThePagesAsUrlReferences)
{
    // Within a name, characters with a meaning in a URL are percent-encoded, '%' itself included:
    // "d%e" becomes "d%25e". The colon is encoded too, while '~' stays. Bytes above 0x7F are
    // encoded one by one, whether or not they form UTF-8.
    const struct {
        bool folder;
        bool absolute;
        bool symlink;
        std::string name;
        std::string pageName;
        std::string link;
    } cases[] = {
        {false, false, false, "demo.zip", "", "../Music/Rock/demo.zip"},
        {false, true, false, "demo.zip", "", "/home/u/Music/Rock/demo.zip"},
        {false, false, true, "a b#c?d%e&f.txt", "", "../Music/Rock/a%20b%23c%3Fd%25e%26f.txt"},
        {false, false, false, "C:x~y.txt", "", "../Music/Rock/C%3Ax~y.txt"},
        {false, true, false, "dal\xE9 \xC5\x91.mp3", "", "/home/u/Music/Rock/dal%E9%20%C5%91.mp3"},
        // A folder's row leads to its page, absolute links or not.
        {true, true, false, "Old Songs", "RockOld_Songs.html", "RockOld_Songs.html"},
        {true, false, true, "Ősz", "RockŐsz.html", "Rock%C5%90sz.html"},
    };
    for (const auto& c : cases) {
        TRowFacts row = c.folder ? folder_row() : file_row();
        row.name = c.name;
        row.path = row.target = "/home/u/Music/Rock/" + c.name;
        row.pageName = c.pageName;
        // The row's `link` is the flag that comes out as "symlink"; the "link" of the JSON is the
        // address.
        row.link = c.symlink;
        TSiteSettings settings = settings_for();
        settings.absoluteLinks = c.absolute;
        JValue value = row_of(row, settings);
        EXPECT_EQ(value["link"].text, c.link);
        EXPECT_EQ(value["kind"].text, c.folder ? "folder" : "file");
        // For a folder the page and the link are the same address; a file has no page of its own.
        EXPECT_EQ(value["page"].kind == JValue::Null ? "(null)" : value["page"].text,
                  c.folder ? c.link : "(null)");
        EXPECT_EQ(value["symlink"].truth, c.symlink);
    }
}

TEST(JsonPage, EveryByteInNamesGivesValidJsonThatGivesTheBytesBack)
{
    TFolderFacts facts = rock_folder();
    facts.rows.clear();
    std::string all;
    // Zero is left out, as a file name can't hold it. Row i holds byte i + 1, which the checks
    // below rely on.
    for (int b = 1; b <= 0xFF; b++) {
        std::string name = std::string("x") + char(b) + "y";
        all += char(b);
        // Odd bytes go into files and even ones into folders, so both kinds of link are tried with
        // many bytes.
        TRowFacts row = b % 2 ? file_row() : folder_row();
        row.name = name;
        row.path = row.target = "/home/u/Music/Rock/" + name;
        // A folder's link is made from its page name, so the byte has to be in there too.
        row.pageName = "Rock" + name + ".html";
        row.description = name;
        facts.rows.push_back(row);
    }
    // One more row, at index 255, holds all the bytes in a run. In rising order no lead byte is
    // followed by a continuation byte, so the bytes from 0x80 up never form a character.
    TRowFacts whole = file_row();
    whole.name = all;
    whole.path = whole.target = "/home/u/Music/Rock/" + all;
    facts.rows.push_back(whole);
    facts.title = all;
    facts.way = {TCrumb{all, "index.html"}};

    JValue document = parsed(json_of(facts, settings_for()));
    // Must stop the test on a mismatch, since the loop uses the same index for the facts and the
    // items read back.
    ASSERT_EQ(document["rows"].items.size(), facts.rows.size());
    for (size_t i = 0; i < facts.rows.size(); i++) {
        const TRowFacts& row = facts.rows[i];
        const JValue& value = document["rows"].items[i];
        // This is how a reader of the document gets the true name: from nameBytes when there is
        // one, otherwise from the name as it stands.
        std::string exact = value["nameBytes"].kind == JValue::Null
                                ? value["name"].text
                                : percent_decoded(value["nameBytes"].text);
        EXPECT_EQ(exact, row.name) << i;
        // Bytes below 0x80 are characters of their own; each byte above it alone is U+FFFD.
        unsigned char middle = static_cast<unsigned char>(row.name[1]);
        // Leaves out the last row, whose name isn't of the form x, byte, y.
        if (i < 0xFF) {
            EXPECT_EQ(value["name"].text, middle < 0x80 ? row.name : std::string("x\uFFFDy"))
                << i;
        }
        std::string link = value["link"].text;
        // After encoding, a link may hold just these characters. A raw '#', '?', blank or high
        // byte would be found here.
        EXPECT_EQ(link.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                         "0123456789-._~/%"),
                  std::string::npos)
            << link;
        // Decoding must give back the very bytes, which shows that a '%' in a name was encoded as
        // well.
        EXPECT_EQ(percent_decoded(link),
                  row.folder ? row.pageName : "../Music/Rock/" + row.name);
    }
    EXPECT_EQ(percent_decoded(document["titleBytes"].text), all);
    // at() throws when the way is empty, so a lost crumb fails the test and isn't read out of
    // bounds.
    EXPECT_EQ(percent_decoded(document["way"].items.at(0)["nameBytes"].text), all);
}
