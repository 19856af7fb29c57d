// Typed texts as they stand in a page's head: the title, the background picture and colour.
#include "mainform/HtmlText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both fields point at string literals, compared by content: each loop wraps the result and lets
// EXPECT_EQ compare it with written, so a failure prints the text, with typed as the label.
struct Case {
    const char* typed;
    const char* written;
};

TEST(HtmlText, TitlesCannotOpenElementsAndCarryTheirLetters)
{
    // Letters may become named or numeric references: é gives &eacute;, but ñ gives &#241;. The
    // Hungarian ő and ű are expected as &otilde; and &utilde;, not as their own code points. For
    // malformed bytes the count of &#65533; matters: E2 82 is a valid start cut short, so it gives
    // one, while ED cannot be followed by A0, so ED A0 80 gives three. F4 90 would pass U+10FFFF,
    // so its four bytes are replaced singly.
    const Case cases[] = {
        // Plain ASCII is written byte for byte, "&", quotes and controls included.
        {"My music", "My music"},
        {"Tom & Jerry's \"best\" 100% #1 a=b\t!", "Tom & Jerry's \"best\" 100% #1 a=b\t!"},
        {"", ""},
        // A typed entity keeps working.
        {"Rock &amp; Roll &eacute;", "Rock &amp; Roll &eacute;"},
        {"</title><script>alert(1)</script>",
         "&lt;/title&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"Szép zenéim", "Sz&eacute;p zen&eacute;im"},
        {"árvíztűrő tükörfúrógép",
         "&aacute;rv&iacute;zt&utilde;r&otilde; t&uuml;k&ouml;rf&uacute;r&oacute;g&eacute;p"},
        {"ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP",
         "&Aacute;RV&Iacute;ZT&Utilde;R&Otilde; T&Uuml;K&Ouml;RF&Uacute;R&Oacute;G&Eacute;P"},
        {"mañana 日本", "ma&#241;ana &#26085;&#26412;"},
        {"😀 party", "&#128512; party"},
        // Malformed UTF-8: one replacement per maximal invalid prefix, the rest goes on.
        {"a\x80z", "a&#65533;z"},
        {"a\xe2\x82z", "a&#65533;z"},
        {"\xc0\xaf", "&#65533;&#65533;"},
        {"\xed\xa0\x80", "&#65533;&#65533;&#65533;"},
        {"\xf4\x90\x80\x80", "&#65533;&#65533;&#65533;&#65533;"},
        {"cut\xf0\x9f\x98", "cut&#65533;"},
        {"\xff<", "&#65533;&lt;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(title_html(c.typed).String()), c.written) << c.typed;
    // A null title must give the same empty text as "".
    EXPECT_EQ(std::string(title_html(nullptr).String()), "");
}

TEST(HtmlText, PicturePathsArePercentEncodedWhereTheyCouldEndTheAttribute)
{
    // Encoding works on bytes, not characters: ő is C5 91 in UTF-8 and becomes %C5%91, and a lone
    // FF becomes %FF instead of a replacement character. A typed % stays, so %20 does not turn
    // into %2520.
    const Case cases[] = {
        {"/img/bg.png", "/img/bg.png"},
        {"../pic/back-ground_1.jpg?v=2&x=%20#top", "../pic/back-ground_1.jpg?v=2&x=%20#top"},
        {"", ""},
        {"/img/my bg.png", "/img/my%20bg.png"},
        {"x\" onload=\"alert(1)", "x%22%20onload=%22alert(1)"},
        {"<b>.png", "%3Cb%3E.png"},
        {"ősz.jpg", "%C5%91sz.jpg"},
        {"tab\there\n\x7f", "tab%09here%0A%7F"},
        {"\xff", "%FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(picture_url(c.typed).String()), c.written) << c.typed;
}

TEST(HtmlText, FreeTextColoursCannotEndTheAttribute)
{
    // Unlike in a title, the double quote must be escaped here, because the value stands inside an
    // attribute. Text that is_html_color rejects, such as one with spaces, still passes through.
    const Case cases[] = {
        {"#ffffff", "#ffffff"},
        {"light blue & more", "light blue & more"},
        {"red\" onload=\"x", "red&quot; onload=&quot;x"},
        {"<script>", "&lt;script&gt;"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(color_attribute(c.typed).String()), c.written) << c.typed;
}

TEST(HtmlText, OnlyColoursArePageColours)
{
    // A match needs the whole string: # with exactly three or six hex digits, or a complete colour
    // name in either case. Spaces are not trimmed, and "re" and "redd" guard against prefix
    // matches in both directions.
    const std::pair<const char*, bool> cases[] = {
        {"#abc", true},
        {"#AABBCC", true},
        {"#09aF3e", true},
        {"red", true},
        {"Navy", true},
        {"LIGHTGOLDENRODYELLOW", true},
        {"aliceblue", true},
        {"yellowgreen", true},
        {"darkslategrey", true},
        {"#ab", false},
        {"#abcd", false},
        {"#abcdef0", false},
        {"#ggg", false},
        {"#", false},
        {"abc", false},
        {"", false},
        {"red ", false},
        {" red", false},
        {"light blue", false},
        {"transparent", false},
        {"redd", false},
        {"re", false},
        {"red\" onload=\"x", false},
        {"ffffff", false},
        {"rgb(1,2,3)", false},
        {"lightgoldenrodyellowx", false},
    };
    for (auto [text, valid] : cases)
        EXPECT_EQ(is_html_color(text), valid) << text;
    EXPECT_FALSE(is_html_color(nullptr));
}

} // namespace
