// Typed texts as page text and attribute values.
//
// The entity table and the UTF-8 decoder are the ones the shown names of rows use too, so a
// title and a folder's name with the same letters read the same in the page's source.
#include "mainform/HtmlText.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

struct Entity {
    uint32 codePoint;
    const char* text;
};

// The Hungarian accented letters, written as named entities; the double-acute letters use the
// tilde entities, as pages of this kind always have.
constexpr Entity kEntities[] = {
    {0xE1, "&aacute;"}, {0xE9, "&eacute;"}, {0xED, "&iacute;"}, {0xF3, "&oacute;"},
    {0xFA, "&uacute;"}, {0xF6, "&ouml;"},   {0xFC, "&uuml;"},   {0x151, "&otilde;"},
    {0x171, "&utilde;"}, {0xC1, "&Aacute;"}, {0xC9, "&Eacute;"}, {0xCD, "&Iacute;"},
    {0xD3, "&Oacute;"}, {0xDA, "&Uacute;"}, {0xD6, "&Ouml;"},   {0xDC, "&Uuml;"},
    {0x150, "&Otilde;"}, {0x170, "&Utilde;"},
};

// The HTML colour names, in byte order for the binary search.
constexpr std::string_view kColorNames[] = {
    "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black",
    "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse",
    "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue",
    "darkcyan", "darkgoldenrod", "darkgray", "darkgreen", "darkgrey", "darkkhaki",
    "darkmagenta", "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon",
    "darkseagreen", "darkslateblue", "darkslategray", "darkslategrey", "darkturquoise",
    "darkviolet", "deeppink", "deepskyblue", "dimgray", "dimgrey", "dodgerblue", "firebrick",
    "floralwhite", "forestgreen", "fuchsia", "gainsboro", "ghostwhite", "gold", "goldenrod",
    "gray", "green", "greenyellow", "grey", "honeydew", "hotpink", "indianred", "indigo",
    "ivory", "khaki", "lavender", "lavenderblush", "lawngreen", "lemonchiffon", "lightblue",
    "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgray", "lightgreen", "lightgrey",
    "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray",
    "lightslategrey", "lightsteelblue", "lightyellow", "lime", "limegreen", "linen", "magenta",
    "maroon", "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple",
    "mediumseagreen", "mediumslateblue", "mediumspringgreen", "mediumturquoise",
    "mediumvioletred", "midnightblue", "mintcream", "mistyrose", "moccasin", "navajowhite",
    "navy", "oldlace", "olive", "olivedrab", "orange", "orangered", "orchid", "palegoldenrod",
    "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru", "pink",
    "plum", "powderblue", "purple", "red", "rosybrown", "royalblue", "saddlebrown", "salmon",
    "sandybrown", "seagreen", "seashell", "sienna", "silver", "skyblue", "slateblue",
    "slategray", "slategrey", "snow", "springgreen", "steelblue", "tan", "teal", "thistle",
    "tomato", "turquoise", "violet", "wheat", "white", "whitesmoke", "yellow", "yellowgreen",
};
// The build stops when a name is added without its count, or out of order, which would make the
// binary search miss names.
static_assert(std::size(kColorNames) == 147);
static_assert(std::is_sorted(std::begin(kColorNames), std::end(kColorNames)));

// Plain ASCII ranges, so the locale has no influence and a negative char simply fails.
bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// The lead byte gives the number of bytes to follow and the top bits of the value; each further
// byte adds six bits. For C5 91, need is 1 and value starts at 5, then (5 << 6) | 0x11 gives
// 0x151.
int decode_utf8(const unsigned char* p, uint32* codePoint)
{
    unsigned char c = p[0];
    int need;
    uint32 value;
    // The range allowed for the next byte. Some lead bytes narrow it, and only for the byte right
    // after them.
    unsigned char low = 0x80, high = 0xBF;
    if (c < 0x80) {
        *codePoint = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        need = 1, value = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        need = 2, value = c & 0x0F;
        // No overlong forms and no surrogates.
        if (c == 0xE0)
            low = 0xA0;
        // ED 9F BF is U+D7FF, the last code point before the surrogates.
        if (c == 0xED)
            high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        need = 3, value = c & 0x07;
        // No overlong forms and nothing past U+10FFFF.
        if (c == 0xF0)
            low = 0x90;
        // F4 8F BF BF is U+10FFFF, the highest code point there is.
        if (c == 0xF4)
            high = 0x8F;
    } else {
        *codePoint = 0xFFFD;
        // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a character, so each is taken alone.
        return 1;
    }
    int taken = 1;
    for (int i = 0; i < need; i++) {
        unsigned char next = p[taken];
        // The terminating NUL is outside every range, so a cut sequence stops here.
        if (next < low || next > high) {
            *codePoint = 0xFFFD;
            // The byte that did not fit is not counted, so the caller meets it again as a start.
            // E2 82 41 returns 2, and the "A" is then read by itself.
            return taken;
        }
        // From the second following byte on, the full range applies again.
        low = 0x80, high = 0xBF;
        value = (value << 6) | (next & 0x3F);
        taken++;
    }
    *codePoint = value;
    return taken;
}

// Code points outside the table become decimal references, ASCII included: "<" would come out as
// reference 60, so no character can act as markup.
void append_code_point_html(std::string& text, uint32 codePoint)
{
    for (const Entity& e : kEntities) {
        if (e.codePoint == codePoint) {
            text += e.text;
            return;
        }
    }
    text += "&#";
    text += std::to_string(static_cast<unsigned int>(codePoint));
    text += ';';
}

// Builds the reference in a std::string, so both overloads share one table and one format.
void append_code_point_html(BString& text, uint32 codePoint)
{
    std::string reference;
    append_code_point_html(reference, codePoint);
    text.Append(reference.data(), int32(reference.size()));
}

BString title_html(const char* typed)
{
    BString out;
    if (!typed)
        return out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(typed);
    const unsigned char* run = p;
    // Copies the bytes from run up to p, which need no change. It must run before p moves past a
    // byte that is replaced, and run must be set anew afterwards, or bytes would be lost or
    // written twice.
    auto flush = [&] { out.Append(reinterpret_cast<const char*>(run), int32(p - run)); };
    while (*p) {
        if (*p == '<' || *p == '>') {
            flush();
            out += *p == '<' ? "&lt;" : "&gt;";
            // Steps over the bracket and starts the next run behind it.
            run = ++p;
        } else if (*p >= 0x80) {
            flush();
            uint32 codePoint;
            // The decoder takes at least one byte and never the terminating NUL, so the loop moves
            // on and still finds its end.
            p += decode_utf8(p, &codePoint);
            append_code_point_html(out, codePoint);
            run = p;
        } else {
            p++;
        }
    }
    // Writes what stands after the last replaced character, or the whole title if nothing was
    // replaced.
    flush();
    return out;
}

BString picture_url(const char* typed)
{
    static const char kHex[] = "0123456789ABCDEF";
    BString out;
    if (!typed)
        return out;
    const char* run = typed;
    for (const char* p = typed; *p; p++) {
        // Unsigned, as a negative char would fail the range test but give a wrong index into kHex.
        unsigned char c = static_cast<unsigned char>(*p);
        // The space (0x20) and DEL (0x7F) lie outside the range and are encoded. "%" lies inside
        // it and stays.
        if (c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>')
            continue;
        out.Append(run, int32(p - run));
        // The high four bits come first: 0xC5 gives "%C5". A UTF-8 letter is encoded byte by byte,
        // with no decoding.
        out << '%' << kHex[c >> 4] << kHex[c & 0x0F];
        run = p + 1;
    }
    out += run;
    return out;
}

// entity_of is asked once for each byte before the NUL and returns null for a byte that stays.
// Bytes that stay are copied in runs, and a null text gives an empty string.
BString with_entities(const char* text, const char* (*entity_of)(char c))
{
    BString out;
    if (!text)
        return out;
    const char* run = text;
    for (const char* p = text; *p; p++) {
        const char* entity = entity_of(*p);
        if (!entity)
            continue;
        out.Append(run, int32(p - run));
        out += entity;
        run = p + 1;
    }
    // The rest ends at the text's own NUL, so no length is needed.
    out += run;
    return out;
}

BString color_attribute(const char* typed)
{
    // The lambda must capture nothing, or it would not convert to the plain function pointer. "&"
    // is not replaced.
    return with_entities(typed, [](char c) -> const char* {
        return c == '"' ? "&quot;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
    });
}

bool is_html_color(const char* text)
{
    if (!text || !*text)
        return false;
    size_t length = std::strlen(text);
    if (text[0] == '#') {
        // Both lengths count the "#": "#fff" has 4 and "#1d2127" has 7.
        if (length != 4 && length != 7)
            return false;
        return std::all_of(text + 1, text + length, is_hex_digit);
    }
    // Longer than the longest name, or not plain letters: not a name.
    constexpr size_t kLongest = sizeof("lightgoldenrodyellow") - 1;
    // This bound also keeps the loop below inside lower, which has room for 20 letters and one
    // byte more.
    if (length > kLongest)
        return false;
    char lower[kLongest + 1];
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        else if (c < 'a' || c > 'z')
            return false;
        // Only letters get this far; a digit, blank or "#" has already ended the search. No NUL is
        // written, as the lookup goes by length.
        lower[i] = c;
    }
    return std::binary_search(std::begin(kColorNames), std::end(kColorNames),
                              std::string_view(lower, length));
}
