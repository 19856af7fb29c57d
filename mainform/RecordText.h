// RecordText: the text of the target's record, line by line: the kinds of its lines, its
// fields separated by tabs, names escaped so a tab or a line break in one stays in its field,
// numbers in decimal or hexadecimal, times in nanoseconds. Shared by the record's reading and
// writing (TSiteRecord.cpp) and its facts of the source and the pages (TSiteFacts.cpp).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace record_text {

inline constexpr std::string_view kPageKind = "page";
inline constexpr std::string_view kPictureKind = "picture";
// A source archive with its description; source files without one, as digests; the picture
// folder's stat.
inline constexpr std::string_view kArchiveKind = "archive";
inline constexpr std::string_view kPlainKind = "plain";
inline constexpr std::string_view kFolderKind = "folder";
// What each page was made from, and the digest of the settings the memos were made with.
inline constexpr std::string_view kMemoKind = "memo";
inline constexpr std::string_view kMemoSettingsKind = "memo-settings";
// Digests of plain source files on one line.
inline constexpr size_t kPlainPerLine = 64;

// A name as a field: backslash, tab and line break escaped; and back (false: not a field
// this format writes).
std::string escaped(std::string_view name);
// The same, added to the end of `text`.
void append_escaped(std::string* text, std::string_view name);
bool unescape(std::string_view text, std::string* name);
// A name in the record must stay inside the target, whatever wrote the file.
bool stays_inside(std::string_view name);
// A later version keeps the format's name and counts up; it only adds kinds and fields.
bool known_header(std::string_view line);
// The version a known header names (one too big to count: the largest); 0 for any other line.
uint64_t record_version(std::string_view line);
// A whole unsigned or signed decimal number, for the record's fields.
template <typename Number>
bool parse_number(std::string_view text, int base, Number* value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, *value, base);
    return error == std::errc() && at == end;
}

// A file's times in nanoseconds since the epoch.
int64_t mtime_of(const struct stat& st);
int64_t ctime_of(const struct stat& st);
// Sixteen hexadecimal digits.
std::string hex_of(uint64_t value);
// Added to the end of `text`: sixteen hexadecimal digits, or a decimal number.
void append_hex(std::string* text, uint64_t value);
template <typename Number> void append_number(std::string* text, Number value)
{
    char digits[24];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    text->append(digits, size_t(end - digits));
}
// Splits off the text up to the next tab.
std::string_view next_field(std::string_view* rest);

} // namespace record_text
