// TExclusions: which entries a run leaves out (see the header).
//
// The matcher walks the pattern and the text byte by byte. "*" and "**" try every way to go on,
// so a pattern such as "*a*a*a*b" could take exponential time on a long path; a table of the
// (pattern, text) positions already found to fail keeps every match within |pattern| x |text|
// steps, each step at most one scan of the text.
#include "mainform/TExclusions.h"

#include <vector>

namespace {

class TMatcher {
public:
    TMatcher(std::string_view pattern, std::string_view text)
        : fPattern(pattern), fText(text), fFailed((pattern.size() + 1) * (text.size() + 1), 0)
    {
    }

    bool Match(size_t p, size_t t)
    {
        char& failed = fFailed[p * (fText.size() + 1) + t];
        if (failed)
            return false;
        bool matched = Step(p, t);
        if (!matched)
            failed = 1;
        return matched;
    }

private:
    bool Step(size_t p, size_t t)
    {
        while (p < fPattern.size()) {
            char c = fPattern[p];
            if (c == '*') {
                size_t stars = p;
                while (stars < fPattern.size() && fPattern[stars] == '*')
                    stars++;
                bool crossing = stars - p >= 2;
                p = stars;
                if (crossing) {
                    // "**/" also stands for no folder at all: "a/**/b" matches "a/b".
                    if (p < fPattern.size() && fPattern[p] == '/' && Match(p + 1, t))
                        return true;
                    for (size_t i = t; i <= fText.size(); i++) {
                        if (Match(p, i))
                            return true;
                    }
                    return false;
                }
                for (size_t i = t; i <= fText.size(); i++) {
                    if (Match(p, i))
                        return true;
                    if (i < fText.size() && fText[i] == '/')
                        break;
                }
                return false;
            }
            if (t >= fText.size())
                return false;
            unsigned char b = static_cast<unsigned char>(fText[t]);
            if (c == '?') {
                if (b == '/')
                    return false;
                p++;
            } else if (c == '[') {
                size_t end;
                bool inClass;
                if (Class(p, b, &end, &inClass)) {
                    if (!inClass || b == '/')
                        return false;
                    p = end;
                } else {
                    // A "[" without its "]" is a byte like any other.
                    if (b != '[')
                        return false;
                    p++;
                }
            } else if (c == '\\' && p + 1 < fPattern.size()) {
                if (b != static_cast<unsigned char>(fPattern[p + 1]))
                    return false;
                p += 2;
            } else {
                if (b != static_cast<unsigned char>(c))
                    return false;
                p++;
            }
            t++;
        }
        return t == fText.size();
    }

    // The class that opens at p: false when it has no closing "]"; else *end is just past it
    // and *inClass tells whether b is one of its bytes. A "]" first in the class is one of its
    // bytes, "!" or "^" first turns it round, "\" takes the next byte as it is.
    bool Class(size_t p, unsigned char b, size_t* end, bool* inClass) const
    {
        size_t i = p + 1;
        bool negated = false;
        if (i < fPattern.size() && (fPattern[i] == '!' || fPattern[i] == '^')) {
            negated = true;
            i++;
        }
        bool found = false;
        bool first = true;
        while (i < fPattern.size()) {
            if (fPattern[i] == ']' && !first) {
                *end = i + 1;
                *inClass = found != negated;
                return true;
            }
            first = false;
            unsigned char low;
            if (!Byte(&i, &low))
                return false;
            unsigned char high = low;
            if (i + 1 < fPattern.size() && fPattern[i] == '-' && fPattern[i + 1] != ']') {
                i++;
                if (!Byte(&i, &high))
                    return false;
            }
            if (low <= b && b <= high)
                found = true;
        }
        return false;
    }

    // The byte at *i in a class, an escaped one included; moves *i past it.
    bool Byte(size_t* i, unsigned char* byte) const
    {
        if (fPattern[*i] == '\\') {
            if (*i + 1 >= fPattern.size())
                return false;
            (*i)++;
        }
        *byte = static_cast<unsigned char>(fPattern[*i]);
        (*i)++;
        return true;
    }

    std::string_view fPattern;
    std::string_view fText;
    std::vector<char> fFailed;
};

// Whether the "/" at i is escaped, by an odd number of "\" before it.
bool escaped(std::string_view text, size_t i)
{
    size_t backslashes = 0;
    while (i > backslashes && text[i - backslashes - 1] == '\\')
        backslashes++;
    return backslashes % 2 == 1;
}

} // namespace

bool TExclusions::Matches(std::string_view pattern, std::string_view text)
{
    return TMatcher(pattern, text).Match(0, 0);
}

void TExclusions::Add(std::string_view pattern)
{
    Rule rule;
    rule.foldersOnly = false;
    while (!pattern.empty() && pattern.back() == '/' && !escaped(pattern, pattern.size() - 1)) {
        rule.foldersOnly = true;
        pattern.remove_suffix(1);
    }
    bool anchored = false;
    while (!pattern.empty() && pattern.front() == '/') {
        anchored = true;
        pattern.remove_prefix(1);
    }
    if (pattern.empty())
        return;
    rule.wholePath = anchored || pattern.find('/') != std::string_view::npos;
    rule.pattern = pattern;
    fRules.push_back(std::move(rule));
}

status_t TExclusions::AddFrom(std::string_view fileText)
{
    if (fileText.find('\0') != std::string_view::npos)
        return B_BAD_VALUE;
    while (!fileText.empty()) {
        size_t newline = fileText.find('\n');
        std::string_view line = fileText.substr(0, newline);
        fileText.remove_prefix(newline == std::string_view::npos ? fileText.size() : newline + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // A line of spaces and tabs is blank too: no name is all blanks by intent.
        if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#')
            continue;
        Add(line);
    }
    return B_OK;
}

bool TExclusions::Excludes(std::string_view name, std::string_view pathBelowSource,
                           bool folder) const
{
    if (fHideDotfiles && !name.empty() && name.front() == '.')
        return true;
    for (const Rule& rule : fRules) {
        if (rule.foldersOnly && !folder)
            continue;
        if (Matches(rule.pattern, rule.wholePath ? pathBelowSource : name))
            return true;
    }
    return false;
}
