// Names as a terminal may show them: controls and stray bytes escaped, letters kept.
#include "app/TerminalText.h"

#include "mainform/HtmlText.h"

#include <string>

namespace {

void append_escape(std::string& out, unsigned char byte)
{
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

} // namespace

std::string terminal_text(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    // The decoder reads up to the sequence's end or a byte outside its range; a copy with a NUL
    // after it keeps it inside the text, and a NUL inside a name (never on Linux, but the bytes
    // may come from elsewhere) is escaped like every control.
    std::string text(bytes);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const unsigned char* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x20 || c == 0x7F) {
            append_escape(out, c);
            p++;
        } else if (c == '\\') {
            out += "\\\\";
            p++;
        } else if (c < 0x80) {
            out += char(c);
            p++;
        } else {
            uint32 codePoint;
            int taken = decode_utf8(p, &codePoint);
            // A malformed sequence decodes as U+FFFD: its bytes are escaped, not the mark.
            bool malformed = codePoint == 0xFFFD &&
                             !(taken == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] == 0xBD);
            if (malformed || (codePoint >= 0x80 && codePoint <= 0x9F)) {
                for (int i = 0; i < taken; i++)
                    append_escape(out, p[i]);
            } else {
                out.append(reinterpret_cast<const char*>(p), size_t(taken));
            }
            p += taken;
        }
    }
    return out;
}
