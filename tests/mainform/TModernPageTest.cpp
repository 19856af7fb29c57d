// The modern page from facts alone: its head, heading, table, rows, README and counts, and a
// page that stays valid HTML whatever bytes the names hold.
#include "mainform/TModernPage.h"
#include "tests/mainform/SampleFacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

// Source and target sit side by side under /home/u, which is why relative links to listed files
// are expected to climb out of the target first, as in ../Music/Rock/demo.zip. A test changes
// single fields of the returned copy; fields not set here keep their defaults.
TSiteSettings settings_for(const char* language = "hu")
{
    TSiteSettings settings;
    settings.source = "/home/u/Music";
    settings.target = "/home/u/Murv";
    settings.targetReal = "/home/u/Murv";
    settings.color = "#ffffff";
    settings.style = TPageStyle::Modern;
    settings.language = language;
    return settings;
}

using sample::file_row;
using sample::folder_row;
using sample::rock_folder;

// The way is left empty, since nothing stands above the root, and one folder row is enough for a
// table. A test that needs a typed title sets it in the settings, not here.
TFolderFacts root_folder()
{
    TFolderFacts facts;
    facts.root = true;
    facts.path = "/home/u/Music";
    facts.holderName = "Music";
    facts.pageName = "index.html";
    facts.rows = {folder_row()};
    return facts;
}

// Each call builds into a fresh TPageOut, so a test may change facts or settings and call again
// without text from the page before.
std::string page_of(const TFolderFacts& facts, const TSiteSettings& settings)
{
    TPageOut out;
    build_modern_page(facts, settings, &out);
    return out.Joined();
}

// The text between the first `from` and the `to` after it.
std::string between(const std::string& page, const std::string& from, const std::string& to)
{
    // The result includes both markers. A missing `from` gives a readable note in place of text,
    // so a comparison fails with its reason; a missing `to` gives the rest of the page.
    size_t start = page.find(from);
    if (start == std::string::npos)
        return "(no " + from + ")";
    // The search begins after `from`, so a `to` that also occurs inside `from` is not taken for
    // the end.
    size_t end = page.find(to, start + from.size());
    // The length runs from the first byte of `from` to the last of `to`: in "x<h1>A</h1>y" start
    // is 1 and end is 6, so 6 + 5 - 1 = 10 bytes are taken, "<h1>A</h1>".
    return page.substr(start, end == std::string::npos ? std::string::npos
                                                       : end + to.size() - start);
}

bool holds(const std::string& page, const std::string& fragment)
{
    return page.find(fragment) != std::string::npos;
}

size_t count_of(const std::string& page, const std::string& fragment)
{
    size_t count = 0;
    // Each search starts one byte after the last match, so overlapping matches count too. A
    // fragment such as "<tr" or "<script" counts start tags only, because an end tag has a slash
    // after its "<".
    for (size_t at = page.find(fragment); at != std::string::npos;
         at = page.find(fragment, at + 1))
        count++;
    return count;
}

} // namespace

// Typed titles are plain text: a typed "&amp;" must come out as "&amp;amp;", not as a ready-made
// entity. The language "xx", which the page does not know, must fall back to "hu".
TEST(ModernPage, HeadDeclaresCharsetViewportLanguageAndTitle)
{
    const struct {
        bool root;
        const char* language;
        std::string typed;
        std::string start;
    } cases[] = {
        {true, "hu", "My music",
         "<!DOCTYPE html>\n<html lang=\"hu\">\n<head>\n<meta charset=\"utf-8\">\n<meta "
         "name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>My "
         "music</title>\n<style>\n"},
        {true, "en", "Rock & <Roll> \"live\" &amp;",
         "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta "
         "name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Rock &amp; "
         "&lt;Roll&gt; &quot;live&quot; &amp;amp;</title>\n<style>\n"},
        // Letters stay themselves; bad bytes are U+FFFD, written as the character.
        {true, "hu", "Őszi zenék \xff", "<title>Őszi zenék \uFFFD</title>"},
        // No typed title: the source folder's name.
        {true, "hu", "", "<title>Music</title>"},
        // A folder page has its name as its title, whatever was typed for the root.
        {false, "xx", "Typed", "<!DOCTYPE html>\n<html lang=\"hu\">"},
        {false, "en", "Typed", "<title>Rock</title>"},
    };
    for (const auto& c : cases) {
        TSiteSettings settings = settings_for(c.language);
        settings.title = c.typed;
        // The typed title is set for folder pages as well, so those cases show that it is passed
        // over there and not merely absent.
        std::string page = page_of(c.root ? root_folder() : rock_folder(), settings);
        // Only the first 400 bytes are searched, which ties the fragment to the top of the head;
        // the same words further down the page would not satisfy it.
        EXPECT_TRUE(holds(page.substr(0, 400), c.start)) << c.typed << "\n" << page.substr(0, 400);
        EXPECT_EQ(count_of(page, "<title>"), 1u);
    }
}

// Every expected fragment ends in </style>, so the user's rules must come last, where they
// override the fixed sheet. The fragment "}\n}\n</style>" is the end of the fixed sheet itself and
// shows that nothing was added after it.
TEST(ModernPage, BackgroundColourAndPictureFollowTheStyleSheet)
{
    const struct {
        bool useColor;
        std::string color;
        bool useImage;
        std::string image;
        std::string rules; // what follows the style sheet
    } cases[] = {
        {true, "#ffffff", false, "", "body{--page:#ffffff}\n</style>"},
        {true, "navy", true, "../bg/my back.png",
         "body{--page:navy}\nbody{background-image:url(\"../bg/my%20back.png\")}\n</style>"},
        {false, "#ffffff", false, "", "}\n}\n</style>"},
        // What is not a colour is not written; a picture's path cannot end its string.
        {true, "red;background:url(http://x)", false, "", "}\n}\n</style>"},
        {false, "", true, "a\")};*{x:url(\"b\\\\&quot;",
         "body{background-image:url(\"a%22)};*{x:url(%22b%5C%5C&quot;\")}\n</style>"},
    };
    for (const auto& c : cases) {
        TSiteSettings settings = settings_for();
        settings.useColor = c.useColor;
        settings.color = c.color;
        settings.useImage = c.useImage;
        settings.image = c.image;
        std::string page = page_of(rock_folder(), settings);
        std::string style = between(page, "<style>", "</style>");
        EXPECT_TRUE(holds(style, c.rules)) << c.color << c.image << "\n"
                                           << style.substr(style.size() - 200);
        // The last case has url(" inside its path. If that quote were written as it is, the count
        // would be 2; encoded as %22 it leaves only the rule's own.
        EXPECT_EQ(count_of(style, "url(\""), c.useImage ? 1u : 0u);
        // Guards the refused colour, whose text holds an http address: no part of it may reach the
        // sheet, not even the piece after the semicolon.
        EXPECT_FALSE(holds(style, "http")) << c.color;
    }
}

// The same settings object serves the root page and the folder page, so the two headings differ
// through the facts and the typed title alone.
TEST(ModernPage, HeadingLinksTheWayDownAndOnlyFoldersBelowTheRootGoUp)
{
    TSiteSettings settings = settings_for("en");
    std::string root = page_of(root_folder(), settings);
    EXPECT_TRUE(holds(root, "<h1>Music</h1>")) << root;
    EXPECT_FALSE(holds(root, "class=\"up\""));
    // This title stays set for the folder page below, whose first crumb must still read "Music":
    // crumb texts come from the facts, not from the settings.
    settings.title = "My <music>";
    EXPECT_TRUE(holds(page_of(root_folder(), settings), "<h1>My &lt;music&gt;</h1>"));

    TFolderFacts facts = rock_folder();
    facts.title = "Old <Songs>";
    // The new crumb becomes the last of the way, that is, the direct parent. Its ampersand checks
    // that both the text and the href are escaped.
    facts.way.push_back(TCrumb{"Ro&ck", "MusicRo&ck.html"});
    std::string page = page_of(facts, settings);
    EXPECT_EQ(between(page, "<h1>", "</h1>"),
              "<h1><a href=\"index.html\">Music</a><span class=\"sep\" aria-hidden=\"true\"> / "
              "</span><a href=\"MusicRo&amp;ck.html\">Ro&amp;ck</a><span class=\"sep\" "
              "aria-hidden=\"true\"> / </span>Old &lt;Songs&gt;</h1>");
    // Up leads to the last crumb's page, one level higher, and not to index.html at the start of
    // the way.
    EXPECT_EQ(between(page, "<tbody class=\"up\">", "</tbody>"),
              "<tbody class=\"up\"><tr><td class=\"name\" colspan=\"4\"><a "
              "href=\"MusicRo&amp;ck.html\"><span aria-hidden=\"true\">↑ </span>Up</a></td></tr>"
              "</tbody>");
}

// The heading keeps the root and the last eight crumbs. Depth 9 therefore fits whole, depth 10
// loses only level 1, and depth 5000 keeps level 0 and levels 4992 to 4999.
TEST(ModernPage, ADeepFolderShowsTheRootAndTheLastCrumbs)
{
    const struct {
        size_t depth;
        std::vector<size_t> shown; // levels of the way linked in the heading
    } cases[] = {
        {1, {0}},
        {9, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {10, {0, 2, 3, 4, 5, 6, 7, 8, 9}},
        {5000, {0, 4992, 4993, 4994, 4995, 4996, 4997, 4998, 4999}},
    };
    for (const auto& c : cases) {
        TFolderFacts facts = rock_folder();
        // The sample folder brings a way of its own; it has to go, or the levels counted here
        // would be off.
        facts.way.clear();
        for (size_t level = 0; level < c.depth; level++)
            facts.way.push_back(TCrumb{"d" + std::to_string(level),
                                       "p" + std::to_string(level) + ".html"});
        std::string heading = between(page_of(facts, settings_for()), "<h1>", "</h1>");
        // The heading is put together as a whole and compared exactly, so an extra crumb, a wrong
        // order or a misplaced separator fails as surely as a missing one.
        std::string expected = "<h1>";
        for (size_t i = 0; i < c.shown.size(); i++) {
            // Level 1 missing from second place means crumbs were left out, so the ellipsis goes
            // between the root and the next one shown. With depth 1 the loop ends before i reaches
            // 1, and shown[1] is never read.
            if (i == 1 && c.shown[1] != 1)
                expected += "<span class=\"sep\">…</span><span class=\"sep\" "
                            "aria-hidden=\"true\"> / </span>";
            std::string level = std::to_string(c.shown[i]);
            expected += "<a href=\"p" + level + ".html\">d" + level +
                        "</a><span class=\"sep\" aria-hidden=\"true\"> / </span>";
        }
        // The folder itself closes the heading as plain text, since a link would only lead back to
        // the same page.
        expected += "Rock</h1>";
        EXPECT_EQ(heading, expected) << c.depth;
    }
}

// Only the column sorted by carries aria-sort, and reverse turns its value from ascending to
// descending. The whole thead is compared, so a second mark on another column would fail.
TEST(ModernPage, ColumnHeadersAreScopedInThePageLanguageAndMarkTheOrder)
{
    const struct {
        const char* language;
        TSortKey sort;
        bool reverse;
        std::string head;
    } cases[] = {
        {"hu", TSortKey::Name, false,
         "<thead><tr><th scope=\"col\" aria-sort=\"ascending\">Név</th><th scope=\"col\" "
         "class=\"size\">Méret</th><th scope=\"col\">Módosítva</th><th "
         "scope=\"col\">Leírás</th></tr></thead>"},
        {"en", TSortKey::Size, true,
         "<thead><tr><th scope=\"col\">Name</th><th scope=\"col\" class=\"size\" "
         "aria-sort=\"descending\">Size</th><th scope=\"col\">Modified</th><th "
         "scope=\"col\">Description</th></tr></thead>"},
        {"en", TSortKey::Time, false,
         "<thead><tr><th scope=\"col\">Name</th><th scope=\"col\" class=\"size\">Size</th><th "
         "scope=\"col\" aria-sort=\"ascending\">Modified</th><th "
         "scope=\"col\">Description</th></tr></thead>"},
    };
    for (const auto& c : cases) {
        TSiteSettings settings = settings_for(c.language);
        settings.sort = c.sort;
        settings.reverse = c.reverse;
        std::string page = page_of(rock_folder(), settings);
        EXPECT_EQ(between(page, "<thead>", "</thead>"), c.head);
        // Turning one side into a std::string makes this compare the text; two const char pointers
        // would compare addresses.
        std::string label = c.language == std::string("en") ? "Filter" : "Szűrés";
        EXPECT_TRUE(holds(page, "<p class=\"tools\" id=\"tools\" hidden><label>" + label +
                                    " <input type=\"search\" id=\"filter\""))
            << c.language;
    }
}

// The data-v attributes hold the plain numbers behind the shown text: 1572864 bytes is 1.5 times
// 1048576, shown as 1,50 MB in Hungarian and 1.50 MB in English. The folder row's size cell stays
// empty and has no data-v.
TEST(ModernPage, FolderAndFileRowsLinkShowTheirIconSizeAndTime)
{
    const struct {
        // With mini the icons are 16 pixels, without it 32. Absolute links change the icon's and
        // the file's address, while the link to a subfolder's page stays a bare page name, as the
        // second case shows.
        bool icons, mini, absolute;
        const char* language;
        std::string folderRow, fileRow;
    } cases[] = {
        {true, true, false, "hu",
         "<tr class=\"dir\"><td class=\"name\"><a href=\"RockOld_Songs.html\"><img "
         "src=\"pic/Old%20Songs_m.jpg\" alt=\"mappa\" width=\"16\" height=\"16\">Old "
         "Songs</a></td><td class=\"size\"></td><td class=\"time\" data-v=\"1000000000\"><time "
         "datetime=\"2001-09-09T01:46Z\">2001-09-09 01:46</time></td><td "
         "class=\"desc\"></td></tr>\n",
         "<tr><td class=\"name\"><a href=\"../Music/Rock/demo.zip\"><img "
         "src=\"pic/demo.zip_m.jpg\" alt=\"fájl\" width=\"16\" height=\"16\">demo.zip</a></td><td "
         "class=\"size\" data-v=\"1572864\" title=\"1\u00a0572\u00a0864 bájt\">1,50 MB</td><td "
         "class=\"time\" data-v=\"1000000000\"><time datetime=\"2001-09-09T01:46Z\">2001-09-09 "
         "01:46</time></td><td class=\"desc\">Demo tape, 1994</td></tr>\n"},
        {true, false, true, "en",
         "<tr class=\"dir\"><td class=\"name\"><a href=\"RockOld_Songs.html\"><img "
         "src=\"/home/u/Murv/pic/Old%20Songs_m.jpg\" alt=\"folder\" width=\"32\" "
         "height=\"32\">Old Songs</a></td>",
         "<tr><td class=\"name\"><a href=\"/home/u/Music/Rock/demo.zip\"><img "
         "src=\"/home/u/Murv/pic/demo.zip_m.jpg\" alt=\"file\" width=\"32\" "
         "height=\"32\">demo.zip</a></td><td class=\"size\" data-v=\"1572864\" "
         "title=\"1,572,864 bytes\">1.50 MB</td>"},
        {false, true, false, "en",
         "<tr class=\"dir\"><td class=\"name\"><a href=\"RockOld_Songs.html\">Old Songs</a></td>",
         "<tr><td class=\"name\"><a href=\"../Music/Rock/demo.zip\">demo.zip</a></td>"},
    };
    for (const auto& c : cases) {
        TSiteSettings settings = settings_for(c.language);
        settings.icons = c.icons;
        settings.mini = c.mini;
        settings.absoluteLinks = c.absolute;
        std::string page = page_of(rock_folder(), settings);
        // Cutting out the body first keeps the header row and the Up row out of the count of rows
        // below.
        std::string rows = between(page, "<tbody id=\"rows\">\n", "</tbody>");
        // The line break in front pins the row to the start of a line, so no text may stand before
        // it there.
        EXPECT_TRUE(holds(rows, "\n" + c.folderRow)) << rows;
        EXPECT_TRUE(holds(rows, c.fileRow)) << rows;
        // The folder row must come before the file row.
        EXPECT_LT(rows.find(c.folderRow), rows.find(c.fileRow));
        EXPECT_EQ(count_of(rows, "<tr"), 2u);
    }
}

// The unit is chosen from the exact byte count, before rounding: 1048575 is one byte short of a
// megabyte, so it reads 1024 KB and not 1.00 MB. KB are rounded to whole numbers (3000 / 1024 is
// about 2.93, shown as 3), larger units have two decimals, and past TB there is no larger unit.
TEST(ModernPage, SizesAreShortWithTheExactCountInTheirTitle)
{
    const struct {
        int64 size;
        const char* language;
        std::string cell;
    } cases[] = {
        {0, "en", "data-v=\"0\" title=\"0 bytes\">0 B</td>"},
        {1, "en", "data-v=\"1\" title=\"1 byte\">1 B</td>"},
        {1023, "hu", "data-v=\"1023\" title=\"1\u00a0023 bájt\">1023 B</td>"},
        {3000, "en", "title=\"3,000 bytes\">3 KB</td>"},
        {1048575, "en", ">1024 KB</td>"},
        {1048576, "hu", ">1,00 MB</td>"},
        {5368709120, "en", "title=\"5,368,709,120 bytes\">5.00 GB</td>"},
        {int64(3) << 40, "hu", ">3,00 TB</td>"},
        {int64(5000) << 40, "en", ">5000.00 TB</td>"},
        {-1, "en", "<td class=\"size\"></td>"},
    };
    for (const auto& c : cases) {
        TFolderFacts facts = rock_folder();
        facts.rows = {file_row()};
        // A size of -1 stands for an unknown one and must give an empty cell without data-v or
        // title, unlike 0, which is a real size and is shown.
        facts.rows[0].size = c.size;
        std::string page = page_of(facts, settings_for(c.language));
        EXPECT_TRUE(holds(between(page, "<tbody id=\"rows\">", "</tbody>"), c.cell))
            << c.size << "\n" << between(page, "<tbody id=\"rows\">", "</tbody>");
    }
}

// Link and text treat the same bytes differently. The bad bytes FF and C3 become %FF%C3 in the
// link, so it still finds the file, but two U+FFFD in the text; a line break becomes %0A in the
// link and the visible sign U+240A in the text.
TEST(ModernPage, NamesAreUtf8TextAndLinksKeepTheirExactBytes)
{
    const struct {
        bool folder;
        std::string name, path;
        std::string link, shown;
    } cases[] = {
        {false, "ősz ű.txt", "/home/u/Music/Rock/ősz ű.txt",
         "<a href=\"../Music/Rock/%C5%91sz%20%C5%B1.txt\">", "ősz ű.txt</a>"},
        {false, "bad\xff\xc3.txt", "/home/u/Music/Rock/bad\xff\xc3.txt",
         "<a href=\"../Music/Rock/bad%FF%C3.txt\">", "bad\uFFFD\uFFFD.txt</a>"},
        {false, "<b onclick=\"x\">&amp;.txt", "/home/u/Music/Rock/<b onclick=\"x\">&amp;.txt",
         "<a href=\"../Music/Rock/%3Cb%20onclick=%22x%22%3E&amp;amp;.txt\">",
         "&lt;b onclick=&quot;x&quot;&gt;&amp;amp;.txt</a>"},
        {false, "line\nbreak", "/home/u/Music/Rock/line\nbreak",
         "<a href=\"../Music/Rock/line%0Abreak\">", "line\u240Abreak</a>"},
        {true, "Ősz & tél", "/home/u/Music/Rock/Ősz & tél", "<a href=\"RockOsz.html\">",
         "Ősz &amp; tél</a>"},
    };
    for (const auto& c : cases) {
        TFolderFacts facts = rock_folder();
        facts.rows = {c.folder ? folder_row() : file_row()};
        facts.rows[0].name = c.name;
        // Path and target are kept equal, so the row stays an ordinary entry and not a link that
        // points elsewhere.
        facts.rows[0].path = facts.rows[0].target = c.path;
        if (c.folder)
            facts.rows[0].pageName = "RockOsz.html";
        TSiteSettings settings = settings_for();
        // Without icons the name follows the link's start tag directly, which the joined fragment
        // c.link + c.shown relies on.
        settings.icons = false;
        std::string page = page_of(facts, settings);
        EXPECT_TRUE(holds(page, c.link + c.shown)) << c.name << "\n"
                                                   << between(page, "<tbody id", "</tbody>");
    }
}

// The targets have names unlike the links' own, so a page that followed a link would give itself
// away by showing them.
TEST(ModernPage, ALinkShowsItsOwnNameAndAFileRowLeadsToTheLinkItself)
{
    TFolderFacts facts = rock_folder();
    facts.rows[0].name = "shortcut";
    facts.rows[0].link = true;
    facts.rows[0].target = "/srv/elsewhere/Real Folder";
    facts.rows[1].name = "latest.zip";
    facts.rows[1].link = true;
    facts.rows[1].path = "/home/u/Music/Rock/latest.zip";
    // The icon expected below is still the sample's demo.zip_m.jpg, because only the name, path
    // and target of this row are changed.
    facts.rows[1].target = "/srv/archive/demo-2024.zip";
    const struct {
        const char* language;
        std::string folderRow, fileRow;
    } cases[] = {
        {"en", "alt=\"link to a folder\" width=\"16\" height=\"16\">shortcut</a>",
         "<a href=\"../Music/Rock/latest.zip\"><img src=\"pic/demo.zip_m.jpg\" alt=\"link to a "
         "file\" width=\"16\" height=\"16\">latest.zip</a>"},
        {"hu", "alt=\"mappára mutató link\" width=\"16\" height=\"16\">shortcut</a>",
         "alt=\"fájlra mutató link\" width=\"16\" height=\"16\">latest.zip</a>"},
    };
    for (const auto& c : cases) {
        std::string page = page_of(facts, settings_for(c.language));
        EXPECT_TRUE(holds(page, c.folderRow)) << page;
        EXPECT_TRUE(holds(page, c.fileRow)) << page;
        // The whole page is searched, attributes included, so a target may not slip into an href
        // or a title either.
        EXPECT_FALSE(holds(page, "Real")) << c.language;
        EXPECT_FALSE(holds(page, "demo-2024")) << c.language;
    }
}

// A description that is not valid UTF-8 is read in an old DOS character set, where the frame drawn
// in bytes comes out as line-drawing characters. CR LF and a lone LF both become <br>, and the
// last line break and the 1A byte after it leave nothing behind.
TEST(ModernPage, DescriptionsAreDecodedAndShownAsText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Őszi <b>zenék</b> & \"más\"",
         "<td class=\"desc\">Őszi &lt;b&gt;zenék&lt;/b&gt; &amp; &quot;más&quot;</td>"},
        {"\xC9\xCD\xBB\r\n\xBA\x81\xBA\r\n\xC8\xCD\xBC\r\n\x1A",
         "<td class=\"desc lines\">╔═╗<br>║ü║<br>╚═╝</td>"},
        {"one\ntwo", "<td class=\"desc lines\">one<br>two</td>"},
        {"", "<td class=\"desc\"></td>"},
    };
    for (const auto& [bytes, cell] : cases) {
        TFolderFacts facts = rock_folder();
        facts.rows[1].description = bytes;
        std::string page = page_of(facts, settings_for());
        // The closing </tr> ties the cell to the end of its row, so the description must be the
        // last column and nothing may follow it.
        EXPECT_TRUE(holds(page, cell + "</tr>")) << bytes << "\n"
                                                  << between(page, "<tbody id", "</tbody>");
    }
}

// The page has an h1 of its own, so the README's "# Rock" is moved down to h2. Its relative link
// is rewritten to lead to the source folder, because the page lies in the target folder, where
// notes.txt would not be found.
TEST(ModernPage, TheReadmeStandsAboveTheTableAndBringsNoMarkup)
{
    const struct {
        std::string readme;
        bool markdown;
        std::string section;
    } cases[] = {
        {"# Rock\n\nSee [notes](notes.txt).\n\n<script>alert(1)</script>\n", true,
         "<section class=\"readme\">\n<h2>Rock</h2>\n<p>See <a "
         "href=\"../Music/Rock/notes.txt\">notes</a>.</p>\n<!-- raw HTML omitted -->\n"
         "</section>\n"},
        {"Plain <script>alert(1)</script>\n", false,
         "<section class=\"readme\">\n<pre>Plain &lt;script&gt;alert(1)&lt;/script&gt;\n</pre>\n"
         "</section>\n"},
    };
    for (const auto& c : cases) {
        TFolderFacts facts = rock_folder();
        facts.readme = c.readme;
        facts.readmeIsMarkdown = c.markdown;
        std::string page = page_of(facts, settings_for());
        // The fragment joins the end of the heading, the section and the start of the tools line,
        // which fixes the README's place between them.
        EXPECT_TRUE(holds(page, "</h1>\n" + c.section + "<p class=\"tools\"")) << page;
        // The page's own script is the only one.
        EXPECT_EQ(count_of(page, "<script"), 1u);
    }
    // Without a README no empty section may be left in the page.
    EXPECT_FALSE(holds(page_of(rock_folder(), settings_for()), "<section"));
}

// Twelve files of 393216 bytes make 4718592, which is 4.5 times 1048576, hence 4.50 MB. With no
// files the size is left out altogether; with files of unknown size it is still written, as 0 B.
TEST(ModernPage, ALineUnderTheTableCountsFoldersFilesAndTheirSize)
{
    auto files = [](int count, int64 size) {
        std::vector<TRowFacts> rows(size_t(count), file_row());
        for (TRowFacts& row : rows)
            row.size = size;
        return rows;
    };
    const struct {
        int folders;
        std::vector<TRowFacts> files;
        const char* language;
        std::string line;
    } cases[] = {
        {3, files(12, 393216), "hu", "<p class=\"counts\">3 mappa, 12 fájl, 4,50 MB</p>\n</main>"},
        {3, files(12, 393216), "en", "<p class=\"counts\">3 folders, 12 files, 4.50 MB</p>"},
        {1, files(1, 100), "en", "<p class=\"counts\">1 folder, 1 file, 100 B</p>"},
        {2, {}, "en", "<p class=\"counts\">2 folders, 0 files</p>"},
        {0, {}, "hu", "<p class=\"counts\">0 mappa, 0 fájl</p>"},
        // Unknown sizes add nothing.
        {0, files(1234, -1), "en", "<p class=\"counts\">0 folders, 1,234 files, 0 B</p>"},
    };
    for (const auto& c : cases) {
        TFolderFacts facts = rock_folder();
        // assign drops the sample's own rows, so the counts come from the case alone.
        facts.rows.assign(size_t(c.folders), folder_row());
        facts.rows.insert(facts.rows.end(), c.files.begin(), c.files.end());
        std::string page = page_of(facts, settings_for(c.language));
        EXPECT_TRUE(holds(page, "</table>\n" + c.line)) << c.line << "\n"
                                                        << page.substr(page.size() - 3000, 300);
    }
}

// The zones differ by twelve hours, enough to change the date: 22:13 on the 14th in UTC is 10:13
// on the 15th in the other. A page written in local time would differ between the two.
TEST(ModernPage, TheSameFactsGiveTheSameBytesInAnyTimeZone)
{
    TFolderFacts facts = rock_folder();
    facts.rows[1].modified = 1700000000; // 2023-11-14 22:13 UTC
    const char* saved = std::getenv("TZ");
    // The text is copied because the setenv calls below may change or free what getenv pointed to.
    // The pointer itself is used later only to tell an unset TZ from an empty one.
    std::string before = saved ? saved : "";
    std::string pages[2];
    const char* zones[] = {"UTC0", "NZST-12"};
    for (int i = 0; i < 2; i++) {
        // In a POSIX zone string the sign counts westward, so "NZST-12" is twelve hours ahead of
        // UTC.
        setenv("TZ", zones[i], 1);
        // Makes the C library read TZ again; not every time function is bound to do so by itself.
        tzset();
        pages[i] = page_of(facts, settings_for());
    }
    // TZ belongs to the whole process, so it is put back for the tests that run after this one.
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    EXPECT_EQ(pages[0], pages[1]);
    // Equal pages alone could share the same wrong time, so the UTC text is checked as well.
    EXPECT_TRUE(holds(pages[0], "<time datetime=\"2023-11-14T22:13Z\">2023-11-14 22:13</time>"));
}

namespace {

// The elements a page may hold, and those that have no end tag.
const std::set<std::string> kPageElements = {
    "html", "head", "meta",  "title", "style", "body",  "main", "h1",  "span", "p",     "label",
    "input", "table", "thead", "tbody", "tr",   "th",   "td",   "a",   "img",  "time",  "br",
    "script", "section", "pre", "h2", "h3", "em", "strong", "ul", "ol", "li", "code", "blockquote", "hr",
};
// These are never put on the stack of open elements, as no end tag would take them off again.
const std::set<std::string> kVoidElements = {"meta", "input", "img", "br", "hr"};

// A small reader of the page's tags: every element is one of the expected ones and every
// element that opens closes, in order. The style sheet, the script and comments are skipped
// as a browser skips them. Returns "" or what is wrong.
std::string check_elements(const std::string& page)
{
    // Works as a stack: the last name is the innermost open element, the only one an end tag may
    // close.
    std::vector<std::string> open;
    size_t at = page.find("<!DOCTYPE html>\n");
    if (at != 0)
        return "no doctype first";
    // Steps over the doctype line, whose "<!" would otherwise be reported as a bare "<".
    at = page.find('\n');
    while ((at = page.find('<', at)) != std::string::npos) {
        if (page.compare(at, 4, "<!--") == 0) {
            // Leaves the position on the "-->" itself, so tags written inside a comment are not
            // read and the next search goes on after them.
            at = page.find("-->", at);
            if (at == std::string::npos)
                return "an open comment";
            continue;
        }
        // For a "<" that is the last byte, page[at + 1] is the terminating NUL of the string. The
        // name then comes out empty and is reported as a bare "<".
        bool closing = page[at + 1] == '/';
        size_t start = at + (closing ? 2 : 1);
        size_t end = start;
        // The cast keeps bytes above 7F from reaching isalnum as negative numbers, for which its
        // behaviour is undefined.
        while (end < page.size() && std::isalnum(static_cast<unsigned char>(page[end])))
            end++;
        std::string name = page.substr(start, end - start);
        if (name.empty())
            return "a bare < at " + std::to_string(at);
        if (!kPageElements.count(name))
            return "an element " + name;
        size_t close = page.find('>', end);
        if (close == std::string::npos)
            return "an open tag " + name;
        // An attribute value holds no '<' or '>' of its own (they are entities in a page).
        std::string tag = page.substr(at, close - at);
        if (tag.find('<', 1) != std::string::npos)
            return "a '<' inside the tag " + tag.substr(0, 80);
        at = close + 1;
        if (closing) {
            // An end tag must match the innermost open element: "<p><em></p>" gives "</p> closes
            // em".
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
            open.pop_back();
        } else if (!kVoidElements.count(name)) {
            open.push_back(name);
            if (name == "style" || name == "script") {
                // Jumps to the end tag and not past it, so the next round reads it as an ordinary
                // closing tag and takes the name off the stack.
                at = page.find("</" + name + ">", at);
                if (at == std::string::npos)
                    return "an open " + name;
            }
        }
    }
    return open.empty() ? std::string() : "<" + open.back() + "> never closes";
}

} // namespace

TEST(ModernPage, EveryByteInNamesAndTextsGivesAValidPage)
{
    std::string everyByte;
    // NUL and the slash are left out because no file name on Linux can hold them; the other 254
    // byte values are all there, in rising order.
    for (int c = 1; c <= 0xFF; c++) {
        if (c != '/')
            everyByte += char(c);
    }
    TFolderFacts facts = rock_folder();
    facts.title = everyByte;
    facts.way.push_back(TCrumb{everyByte, everyByte + ".html"});
    // The same bytes go through Markdown as a heading, as a paragraph and as a link's address,
    // three places with different rules for what must be escaped.
    facts.readme = "# " + everyByte + "\n\n" + everyByte + "\n\n[x](" + everyByte + ")\n";
    facts.readmeIsMarkdown = true;
    facts.rows[0].name = everyByte;
    facts.rows[0].pageName = everyByte + ".html";
    facts.rows[1].name = everyByte;
    facts.rows[1].path = "/home/u/Music/Rock/" + everyByte;
    facts.rows[1].description = everyByte;
    TSiteSettings settings = settings_for();
    settings.title = everyByte;
    settings.useImage = true;
    settings.image = everyByte;
    // The root page takes its title from the settings and a folder page from the facts, so both
    // are needed to send the bytes down each path.
    for (bool root : {false, true}) {
        TFolderFacts page_facts = facts;
        page_facts.root = root;
        std::string page = page_of(page_facts, settings);
        EXPECT_EQ(check_elements(page), "") << root;

        // tidy, the HTML checker, when it is installed.
        if (access("/usr/bin/tidy", X_OK) != 0)
            continue;
        // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
        // X's.
        char path[] = "/tmp/murvatek-modern-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // The descriptor served only to create the file; the page is written through its name on
        // the next line.
        close(fd);
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before tidy reads it.
        std::ofstream(path, std::ios::binary) << page;
        // popen hands over only standard output, so tidy's messages, which go to standard error,
        // are joined to it.
        std::string command = std::string("/usr/bin/tidy -e -q ") + path + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string said;
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            said += buffer;
        // tidy exits with 1 for warnings and 2 for errors, so a status of 0 means that it found
        // neither.
        int status = pclose(pipe);
        unlink(path);
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said, "") << root;
    }
}
