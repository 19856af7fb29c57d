// Bytes as well-formed UTF-8 page text.
//
// The decoder is the one the classic pages use (HtmlText's decode_utf8, the WHATWG rules), so
// a malformed name gives as many U+FFFD in a modern page as it gives references in a classic
// one.
#include "mainform/Utf8Text.h"

#include "mainform/HtmlText.h"

#include <iterator>

namespace {

// Code page 437 from 0x80 to 0xFF: accented letters, then box drawing, then Greek and maths.
constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};
static_assert(std::size(kCp437High) == 128);

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Noncharacters are parse errors in a page, as controls are.
bool is_noncharacter(uint32 c)
{
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

void append_cleaned(std::string& out, std::string_view view, TControls controls, bool html)
{
    // decode_utf8 stops a cut sequence at a terminating NUL, so it reads a copy that has one.
    std::string bytes(view);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
    const unsigned char* end = p + bytes.size();
    out.reserve(out.size() + bytes.size());
    while (p < end) {
        unsigned char c = *p;
        if (c >= 0x20 && c < 0x7F) {
            p++;
            if (html && c == '&')
                out += "&amp;";
            else if (html && c == '<')
                out += "&lt;";
            else if (html && c == '>')
                out += "&gt;";
            else if (html && c == '"')
                out += "&quot;";
            else
                out += char(c);
            continue;
        }
        uint32 codePoint;
        p += decode_utf8(p, &codePoint);
        bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
        if (control && controls == TControls::Dropped) {
            if (codePoint == '\t' || codePoint == '\n' || codePoint == '\r')
                out += char(codePoint);
        } else if (control) {
            append_utf8(out, codePoint < 0x20 ? 0x2400 + codePoint
                             : codePoint == 0x7F ? 0x2421
                                                 : 0xFFFD);
        } else {
            append_utf8(out, is_noncharacter(codePoint) ? 0xFFFD : char32_t(codePoint));
        }
    }
}

} // namespace

bool is_utf8(std::string_view view)
{
    std::string bytes(view);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.c_str());
    const unsigned char* end = p + bytes.size();
    while (p < end) {
        if (*p < 0x80) {
            p++;
            continue;
        }
        uint32 codePoint;
        int taken = decode_utf8(p, &codePoint);
        // U+FFFD itself is well-formed; a replacement for bad bytes is not three bytes of it.
        if (codePoint == 0xFFFD && !(taken == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD))
            return false;
        p += taken;
    }
    return true;
}

std::string cp437_to_utf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (unsigned char c : bytes)
        append_utf8(out, c < 0x80 ? char32_t(c) : kCp437High[c - 0x80]);
    return out;
}

std::string utf8_cleaned(std::string_view bytes, TControls controls)
{
    std::string out;
    append_cleaned(out, bytes, controls, false);
    return out;
}

std::string utf8_html(std::string_view bytes, TControls controls)
{
    std::string out;
    append_cleaned(out, bytes, controls, true);
    return out;
}
