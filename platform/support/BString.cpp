/*
 * Implements the string's editing, searching and number formatting over one std::string. Raw
 * pointers given to constructors, assignments and appends pass through view_of, which turns null
 * into empty text and ends at the first NUL. The editing calls return the string itself, so they
 * can be chained, and out-of-range arguments are clamped or leave the text unchanged. Searches
 * answer with a byte offset or B_ERROR.
 */
#include "platform/support/BString.h"

#include <charconv>
#include <cstring>

namespace {

// The null test is needed because a string_view must not be built from a null pointer.
std::string_view view_of(const char* text)
{
    return text ? std::string_view(text) : std::string_view();
}

std::string_view view_of(const char* text, int32 maxLength)
{
    if (!text || maxLength <= 0)
        return {};
    // Looks at no more than maxLength bytes, so a text that long needs no terminator. "settings"
    // with 3 gives "set"; "ab" with 10 gives "ab".
    const void* nul = std::memchr(text, 0, size_t(maxLength));
    size_t length = nul ? size_t(static_cast<const char*>(nul) - text) : size_t(maxLength);
    return std::string_view(text, length);
}

} // namespace

BString::BString(const char* text) : fData(view_of(text)) {}

BString::BString(const char* text, int32 maxLength) : fData(view_of(text, maxLength)) {}

BString& BString::operator=(const char* text)
{
    return SetTo(text);
}

char BString::ByteAt(int32 index) const
{
    // Any index outside the text reads as 0, which no stored byte equals, so a scan can stop on
    // it.
    if (index < 0 || index >= Length())
        return 0;
    return fData[size_t(index)];
}

BString& BString::SetTo(const char* text)
{
    fData.assign(view_of(text));
    return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
    fData.assign(view_of(text, maxLength));
    return *this;
}

BString& BString::Adopt(BString& from)
{
    fData = std::move(from.fData);
    // A moved-from std::string holds an unspecified value; clearing makes sure the source ends up
    // empty.
    from.fData.clear();
    return *this;
}

BString& BString::operator+=(const BString& text)
{
    fData += text.fData;
    return *this;
}

BString& BString::operator+=(const char* text)
{
    fData += view_of(text);
    return *this;
}

BString& BString::operator+=(char c)
{
    // A NUL is dropped, as it would cut the text short for readers of String().
    if (c != 0)
        fData += c;
    return *this;
}

BString& BString::Append(const BString& text, int32 length)
{
    // A length beyond the end of the text appends all of it; zero or less appends nothing.
    return Append(text.String(), length);
}

BString& BString::Append(const char* text, int32 length)
{
    fData += view_of(text, length);
    return *this;
}

BString& BString::Append(char c, int32 count)
{
    if (c != 0 && count > 0)
        fData.append(size_t(count), c);
    return *this;
}

BString& BString::Prepend(const char* text)
{
    fData.insert(0, view_of(text));
    return *this;
}

BString& BString::Truncate(int32 newLength)
{
    if (newLength < 0)
        newLength = 0;
    // Only ever shortens; a larger length must not pad the text with NUL bytes.
    if (newLength < Length())
        fData.resize(size_t(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
    // The start must lie inside the text, but the length may run over: erase stops at the end.
    if (from >= 0 && length > 0 && from < Length())
        fData.erase(size_t(from), size_t(length));
    return *this;
}

BString& BString::ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset)
{
    std::string_view search = view_of(replaceThis);
    std::string_view replacement = view_of(withThis);
    // An empty search text would match at every offset without moving on, so the loop below would
    // never finish.
    if (search.empty() || fromOffset < 0 || fromOffset >= Length())
        return *this;

    size_t at = fData.find(search, size_t(fromOffset));
    if (at == std::string::npos)
        return *this;

    // Build the result in one pass, so long texts with many matches stay linear.
    std::string result;
    // Only a first estimate; the result still grows when replacements are longer than what they
    // replace.
    result.reserve(fData.size());
    size_t copied = 0;
    while (at != std::string::npos) {
        // Each round copies the untouched text before the match, then the replacement. Replacing
        // "--" by "+" in "a--b--c" finds matches at 1 and 4, sets copied to 3 and 6, and leaves
        // "c" for the append after the loop.
        result.append(fData, copied, at - copied);
        result += replacement;
        copied = at + search.size();
        at = fData.find(search, copied);
    }
    result.append(fData, copied, std::string::npos);
    fData = std::move(result);
    return *this;
}

BString& BString::ReplaceAll(char replaceThis, char withThis, int32 fromOffset)
{
    // Refusing NUL on either side keeps the text free of embedded terminators.
    if (replaceThis == 0 || withThis == 0 || fromOffset < 0)
        return *this;
    for (size_t i = size_t(fromOffset); i < fData.size(); i++) {
        if (fData[i] == replaceThis)
            fData[i] = withThis;
    }
    return *this;
}

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
    if (!text || fromOffset < 0)
        return B_ERROR;
    // An empty search text is found at fromOffset itself, as long as that is not past the end.
    size_t at = fData.find(text, size_t(fromOffset));
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
    if (fromOffset < 0)
        return B_ERROR;
    size_t at = fData.find(c, size_t(fromOffset));
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(const char* text) const
{
    if (!text)
        return B_ERROR;
    // The offset is that of the match's first byte; an empty search text gives the length.
    size_t at = fData.rfind(text);
    return at == std::string::npos ? B_ERROR : int32(at);
}

int32 BString::FindLast(char c) const
{
    size_t at = fData.rfind(c);
    return at == std::string::npos ? B_ERROR : int32(at);
}

BString& BString::operator<<(const char* text)
{
    return *this += text;
}

BString& BString::operator<<(const BString& text)
{
    return *this += text;
}

BString& BString::operator<<(char c)
{
    return *this += c;
}

BString& BString::operator<<(int value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(unsigned int value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(long value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(unsigned long value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(long long value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(unsigned long long value)
{
    fData += std::to_string(value);
    return *this;
}

BString& BString::operator<<(float value)
{
    // to_chars, unlike printf, never takes the decimal point from the locale.
    char buffer[64];
    // The longest finite float has 39 digits before the point; with sign, point and two decimals
    // that is 43 characters, so the buffer always suffices. No NUL is written, hence the append up
    // to result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    fData.append(buffer, result.ptr);
    return *this;
}

bool BString::operator==(const char* other) const
{
    // A null pointer compares equal to an empty string.
    return fData == view_of(other);
}
