/*
 * Shortens a line of text by a binary search over how many whole characters to keep, measuring
 * each candidate together with its ellipsis.
 */
#include "platform/tracker/FitText.h"

#include "platform/support/SupportDefs.h"

#include <vector>

namespace platform {
namespace {

// Where each UTF-8 character of `text` starts.
std::vector<size_t> character_starts(const std::string& text)
{
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); i++) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte starts a character:
        // of the bytes c3 a9, c3 is recorded and a9 skipped.
        if ((uint8(text[i]) & 0xc0) != 0x80)
            starts.push_back(i);
    }
    return starts;
}

} // namespace

std::string fit_text(const BFont& font, const std::string& text, float width, bool keepEnd)
{
    if (font.StringWidth(text.c_str()) <= width)
        return text;
    static const std::string kEllipsis = "\xe2\x80\xa6";
    std::vector<size_t> starts = character_starts(text);
    // The most characters that fit, found by halving: widths grow with every character kept.
    size_t low = 0, high = starts.size();
    auto candidate = [&](size_t keep) {
        if (keepEnd) {
            size_t from = keep == 0 ? text.size() : starts[starts.size() - keep];
            return kEllipsis + text.substr(from);
        }
        size_t to = keep == starts.size() ? text.size() : starts[keep];
        return text.substr(0, to) + kEllipsis;
    };
    while (low < high) {
        // Rounding up keeps `middle` above `low`: with low 3 and high 4 it tries 4, where rounding
        // down would try 3 again and never end.
        size_t middle = (low + high + 1) / 2;
        if (font.StringWidth(candidate(middle).c_str()) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    // If not even one character fits, `low` is 0 and the result is the ellipsis alone, however
    // narrow `width` is.
    return candidate(low);
}

} // namespace platform
