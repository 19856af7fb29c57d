// RecordText: the record's fields, escaped and read back.
#include "mainform/RecordText.h"

#include <algorithm>
#include <cstdio>

namespace record_text {

std::string escaped(std::string_view name)
{
    std::string text;
    append_escaped(&text, name);
    return text;
}

void append_escaped(std::string* text, std::string_view name)
{
    // Most names hold none of the three: they go in whole.
    size_t run = 0;
    // `run` marks the first byte not copied yet. For a, tab, b the tab at 1 flushes "a", adds a
    // backslash and "t", and moves `run` to 2; the append after the loop brings "b".
    for (size_t i = 0; i < name.size(); i++) {
        char c = name[i];
        if (c != '\\' && c != '\t' && c != '\n')
            continue;
        text->append(name, run, i - run);
        *text += '\\';
        *text += c == '\t' ? 't' : c == '\n' ? 'n' : '\\';
        run = i + 1;
    }
    text->append(name, run, std::string_view::npos);
}

// Undoes append_escaped. On false, `name` holds whatever was decoded before the bad escape, so use
// it only on true.
bool unescape(std::string_view text, std::string* name)
{
    name->clear();
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\\') {
            *name += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        if (text[i] == '\\')
            *name += '\\';
        else if (text[i] == 't')
            *name += '\t';
        else if (text[i] == 'n')
            *name += '\n';
        else
            return false;
    }
    return true;
}

bool stays_inside(std::string_view name)
{
    if (name.empty() || name.front() == '/')
        return false;
    // Checks one component per turn. An empty one is refused too, so "a//b" and "a/" fail as
    // "a/../b" does.
    for (;;) {
        size_t slash = name.find('/');
        std::string_view part = name.substr(0, slash);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        name.remove_prefix(slash + 1);
    }
}

bool known_header(std::string_view line)
{
    constexpr std::string_view name = "murvatek-manifest ";
    if (line.substr(0, name.size()) != name || line.size() == name.size())
        return false;
    std::string_view version = line.substr(name.size());
    // No leading zero, so version 0 is never a known header and record_version can return 0 for
    // any other line.
    if (version.front() == '0')
        return false;
    return std::all_of(version.begin(), version.end(), [](char c) { return c >= '0' && c <= '9'; });
}

uint64_t record_version(std::string_view line)
{
    if (!known_header(line))
        return 0;
    std::string_view digits = line.substr(line.find(' ') + 1);
    uint64_t version = 0;
    // known_header has let only digits through, so parsing fails here only when the number exceeds
    // 64 bits.
    if (!parse_number(digits, 10, &version))
        return UINT64_MAX;
    return version;
}

int64_t mtime_of(const struct stat& st)
{
    // Widened before multiplying, so the product is computed in 64 bits.
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

int64_t ctime_of(const struct stat& st)
{
    return int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

std::string hex_of(uint64_t value)
{
    std::string text;
    append_hex(&text, value);
    return text;
}

void append_hex(std::string* text, uint64_t value)
{
    char digits[16];
    // Filled from the last digit backwards, leading zeros kept: 255 gives fourteen zeros and "ff".
    for (int i = 15; i >= 0; i--, value >>= 4)
        digits[i] = "0123456789abcdef"[value & 0xf];
    text->append(digits, sizeof digits);
}

std::string_view next_field(std::string_view* rest)
{
    // Without a tab the whole rest is the field and `rest` becomes empty, just as after "a" with a
    // closing tab; a caller cannot tell the two apart.
    size_t tab = rest->find('\t');
    std::string_view field = rest->substr(0, tab);
    *rest = tab == std::string_view::npos ? std::string_view() : rest->substr(tab + 1);
    return field;
}

} // namespace record_text
