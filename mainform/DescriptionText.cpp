// Descriptions decoded and descript.ion files parsed.
#include "mainform/DescriptionText.h"

#include "mainform/Utf8Text.h"

#include <unordered_set>

namespace {

constexpr char kDosEndOfFile = 0x1A;
constexpr char kHiddenPart = 0x04;

// The result is a view into the caller's bytes, so it lives no longer than they do.
std::string_view before_end_of_file(std::string_view bytes)
{
    size_t end = bytes.find(kDosEndOfFile);
    return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

std::string_view without_blanks_in_front(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t");
    // A text of blanks alone must be caught here, as substr with npos as its start would throw.
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view without_blanks_behind(std::string_view text, const char* blanks)
{
    size_t last = text.find_last_not_of(blanks);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

} // namespace

std::string description_utf8(std::string_view bytes)
{
    // The cut comes before the UTF-8 test, so bytes behind the mark have no say in how the text is
    // decoded.
    bytes = before_end_of_file(bytes);
    // The choice holds for the whole text, so one description never mixes the two readings.
    return is_utf8(bytes) ? utf8_cleaned(bytes, TControls::Dropped)
                          : utf8_cleaned(cp437_to_utf8(bytes), TControls::Dropped);
}

std::string description_html(std::string_view bytes)
{
    std::string text = description_utf8(bytes);
    // Trimming first keeps line ends at the bottom from turning into breaks. The view points into
    // text, which must stay unchanged during the loop.
    std::string_view rest = without_blanks_behind(text, " \t\r\n");
    std::string out;
    out.reserve(rest.size() + rest.size() / 8);
    while (!rest.empty()) {
        size_t end = rest.find_first_of("\r\n");
        out += utf8_html(rest.substr(0, end), TControls::Dropped);
        if (end == std::string_view::npos)
            break;
        out += "<br>";
        // CR LF is one break; a lone CR or LF is one too.
        size_t next = end + 1;
        // For "a\r\nb", end is 1 and next moves from 2 to 3, so "b" follows after one break.
        if (rest[end] == '\r' && next < rest.size() && rest[next] == '\n')
            next++;
        rest.remove_prefix(next);
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> parse_descript_ion(std::string_view bytes)
{
    std::vector<std::pair<std::string, std::string>> entries;
    // The views point into bytes and not into entries, whose strings may move as the vector grows.
    std::unordered_set<std::string_view> seen;
    std::string_view rest = before_end_of_file(bytes);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = without_blanks_in_front(line);

        std::string_view name, text;
        if (!line.empty() && line[0] == '"') {
            size_t close = line.find('"', 1);
            // A quoted name that is never closed drops its line.
            if (close == std::string_view::npos)
                continue;
            name = line.substr(1, close - 1);
            text = line.substr(close + 1);
        } else {
            size_t blank = line.find_first_of(" \t");
            name = line.substr(0, blank);
            text = blank == std::string_view::npos ? std::string_view() : line.substr(blank);
        }
        text = without_blanks_in_front(text);
        // The cut comes before the trim behind, so blanks in front of the hidden part go too.
        text = text.substr(0, text.find(kHiddenPart));
        text = without_blanks_behind(text, " \t\r");
        // The insert stands last on purpose: a name whose text is empty is not recorded, so a
        // later line with a text still counts.
        if (name.empty() || text.empty() || !seen.insert(name).second)
            continue;
        entries.emplace_back(std::string(name), std::string(text));
    }
    return entries;
}
