// BString: the platform's byte string.
//
// A NUL-terminated UTF-8 byte string with value semantics. Lengths and offsets count bytes.
// Embedded NUL bytes are not kept: every text enters through a const char* and ends at its
// first NUL, as the platform's string does.
#pragma once

#include "platform/support/SupportDefs.h"

#include <string>
#include <utility>
#include <string_view>

class BString {
public:
    BString() = default;
    BString(const char* text);
    BString(const char* text, int32 maxLength);
    BString(const BString&) = default;
    BString(BString&&) noexcept = default;
    ~BString() = default;

    BString& operator=(const BString&) = default;
    BString& operator=(BString&&) noexcept = default;
    BString& operator=(const char* text);

    const char* String() const { return fData.c_str(); }
    int32 Length() const { return int32(fData.size()); }
    bool IsEmpty() const { return fData.empty(); }
    char ByteAt(int32 index) const;

    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);
    BString& Adopt(BString& from);

    BString& operator+=(const BString& text);
    BString& operator+=(const char* text);
    BString& operator+=(char c);
    BString& Append(const BString& text, int32 length);
    BString& Append(const char* text, int32 length);
    BString& Append(char c, int32 count);
    BString& Prepend(const char* text);

    BString& Truncate(int32 newLength);
    BString& Remove(int32 from, int32 length);

    // Replaces every non-overlapping occurrence of `replaceThis`, scanning from `fromOffset`
    // towards the end; text put in by a replacement is not searched again.
    BString& ReplaceAll(const char* replaceThis, const char* withThis, int32 fromOffset = 0);
    BString& ReplaceAll(char replaceThis, char withThis, int32 fromOffset = 0);

    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(const char* text) const;
    int32 FindLast(char c) const;

    BString& operator<<(const char* text);
    BString& operator<<(const BString& text);
    BString& operator<<(char c);
    BString& operator<<(int value);
    BString& operator<<(unsigned int value);
    BString& operator<<(long value);
    BString& operator<<(unsigned long value);
    BString& operator<<(long long value);
    BString& operator<<(unsigned long long value);
    // Appends the value with exactly two decimals ("1.50").
    BString& operator<<(float value);

    bool operator==(const BString& other) const { return fData == other.fData; }
    bool operator!=(const BString& other) const { return fData != other.fData; }
    bool operator<(const BString& other) const { return fData < other.fData; }
    bool operator==(const char* other) const;
    bool operator!=(const char* other) const { return !(*this == other); }
    int Compare(const BString& other) const { return fData.compare(other.fData); }

    std::string_view View() const { return fData; }
    // Makes room for a text of `length` bytes, so a long text grows without copying itself.
    void Reserve(int32 length) { fData.reserve(length > 0 ? size_t(length) : 0); }
    // Hands the text over without copying it; the string is left empty.
    std::string Detach() { return std::exchange(fData, std::string()); }

private:
    std::string fData;
};
