/*
 * Checks a string class through its public calls: a table of replacements, each run on a fresh
 * string, then number formatting by the stream operator, then null text, copying and construction
 * from a limited length.
 */
#include "platform/support/BString.h"

#include <gtest/gtest.h>

TEST(BString, ReplaceAllScansOnceWithoutOverlap)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        int32 from;
        const char* expected;
    };
    const Case cases[] = {
        {"a b c", " ", "_", 0, "a_b_c"},
        {"aaa", "aa", "b", 0, "ba"},          // no overlap
        {"a a", " ", "  ", 0, "a  a"},        // the replacement is not searched again
        {"x x x", " ", "%20", 2, "x x%20x"},  // from the offset on
        {"abc", "", "z", 0, "abc"},           // nothing to find
        {"abc", "abc", "", 0, ""},            // removal
        {"/a//b", "/a/", "", 0, "/b"},
        {"", " ", "_", 0, ""},
        {"abc", "b", "X", 7, "abc"},          // offset past the end
    };
    for (const Case& c : cases) {
        BString s(c.text);
        s.ReplaceAll(c.search, c.replacement, c.from);
        EXPECT_EQ(s, c.expected) << c.text << " / " << c.search;
    }
}

TEST(BString, AppendsNumbersAndFloatsWithTwoDecimals)
{
    BString s;
    // Floats are rounded to two decimals: 1.005000114 lies just above the midpoint and becomes
    // 1.01. The last number does not fit in 32 bits.
    s << 12 << " " << -3 << " " << 1.5f << " " << 2048.0f << " " << 1.005000114f << " "
      << static_cast<long long>(5000000000LL);
    EXPECT_EQ(s, "12 -3 1.50 2048.00 1.01 5000000000");
}

TEST(BString, NullTextIsEmptyAndCopiesAreIndependent)
{
    BString a(nullptr);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_STREQ(a.String(), "");
    a += nullptr;
    a = "one";
    // The append to b comes after the copy, so text shared between the two would show up as a
    // change in a.
    BString b = a;
    b += " two";
    EXPECT_EQ(a, "one");
    EXPECT_EQ(b, "one two");
    EXPECT_EQ(b.Length(), 7);
    EXPECT_EQ(BString("abcdef", 3), "abc");
}
