// The classic page from facts alone: every variant of the written format, byte for byte,
// with no file system; and the order of rows the settings ask for.
#include "mainform/TClassicPage.h"

#include <gtest/gtest.h>

namespace {

// Builds pages from hand-filled facts and settings and compares the text that comes out. page_of
// runs build_classic_page into a TPageOut and joins the pieces. The row and head tests set one
// varying part between fixed text ending in kFoot, so a change to the frame shows up in every case
// of both. The link test looks for fragments only, and the last two tests call sort_rows and
// TPageOut without the page builder.
const char kHeadEnd[] = " link=\"#1144AA\" vlink=\"#7744AA\" alink=\"#FF0000\">\n<table border=\"0\">\n";
const char kFoot[] = "</table>\n</body>\n</html>\n";

// The target folder is where relative links start: from "/home/u/Murv", the file
// "/home/u/Music/Rock/demo.zip" is reached as "../Music/Rock/demo.zip". A picture inside the
// target needs no step up and becomes "pic/...".
TSiteSettings settings_for(bool icons, bool mini, bool absolute)
{
    TSiteSettings settings;
    settings.target = "/home/u/Murv";
    settings.targetReal = "/home/u/Murv";
    settings.color = "#ffffff";
    settings.icons = icons;
    settings.mini = mini;
    settings.absoluteLinks = absolute;
    return settings;
}

// The space in the picture's name has to come out as "%20" in the src value, yet stay a space in
// the name shown.
TRowFacts folder_row()
{
    TRowFacts row;
    row.folder = true;
    row.name = "Old Songs";
    row.path = row.target = "/home/u/Music/Rock/Old Songs";
    row.pageName = "RockOld_Songs.html";
    row.picture = "/home/u/Murv/pic/Old Songs_m.jpg";
    return row;
}

TRowFacts file_row()
{
    TRowFacts row;
    row.name = "demo.zip";
    row.path = row.target = "/home/u/Music/Rock/demo.zip";
    // 1572864 is 1.5 * 1024 * 1024, which the page shows as "1.50 MB".
    row.size = 1572864;
    // Holds each of the characters <, >, & and the double quote, so a description written without
    // escaping fails the file rows.
    row.description = "Demo <tape> & \"more\"";
    row.picture = "/home/u/Murv/pic/demo.zip_m.jpg";
    return row;
}

std::string page_of(const TFolderFacts& facts, const TSiteSettings& settings)
{
    TPageOut out;
    build_classic_page(facts, settings, &out);
    return out.Joined();
}

} // namespace

TEST(ClassicPage, RowsAreTheSixWrittenVariants)
{
    // The six variants are a folder and a file, each with small icons, large icons and none. mini
    // picks 16 or 32 pixels and has no effect without icons. absolute changes the picture's src
    // and a file's href, but a folder's href stays the bare page name. The file row without icons
    // is not just the icon row less a cell: some attributes are missing and its size cell has two
    // spaces after "td". Those differences are part of the format.
    struct Case {
        bool icons, mini, absolute;
        bool folder;
        std::string row;
    } cases[] = {
        {true, true, false, true,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"16\"><img src=\"pic/Old%20Songs_m.jpg\" "
         "width=\"16\" height=\"16\" border=\"0\"></td>\n\t\t<td valign=\"middle\">&nbsp;<a "
         "href=\"RockOld_Songs.html\">Old Songs</a></td>\n\t</tr>\n"},
        {true, false, true, true,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"32\"><img "
         "src=\"/home/u/Murv/pic/Old%20Songs_m.jpg\" width=\"32\" height=\"32\" "
         "border=\"0\"></td>\n\t\t<td valign=\"middle\">&nbsp;<a href=\"RockOld_Songs.html\">Old "
         "Songs</a></td>\n\t</tr>\n"},
        {false, true, false, true,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\" valign=\"middle\">&nbsp;<a "
         "href=\"RockOld_Songs.html\">Old Songs</a></td>\n\t</tr>\n"},
        {true, true, false, false,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"16\"><img src=\"pic/demo.zip_m.jpg\" "
         "width=\"16\" height=\"16\" border=\"0\"></td>\n\t\t<td width=\"400\" align=\"left\" "
         "valign=\"middle\">&nbsp;<a href=\"../Music/Rock/demo.zip\">demo.zip</a></td>\n\t\t<td "
         "width=\"80\" align=\"right\" valign=\"middle\">1.50 MB</td>\n\t\t<td width=\"10\" "
         "align=\"left\" valign=\"middle\">&nbsp;</td>\n\t\t<td align=\"left\" valign=\"middle\">Demo "
         "&lt;tape&gt; &amp; &quot;more&quot;</td>\n\t</tr>\n"},
        {true, false, true, false,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"32\"><img "
         "src=\"/home/u/Murv/pic/demo.zip_m.jpg\" width=\"32\" height=\"32\" border=\"0\"></td>\n\t\t<td "
         "width=\"400\" align=\"left\" valign=\"middle\">&nbsp;<a "
         "href=\"/home/u/Music/Rock/demo.zip\">demo.zip</a></td>\n\t\t<td width=\"80\" align=\"right\" "
         "valign=\"middle\">1.50 MB</td>\n\t\t<td width=\"10\" align=\"left\" "
         "valign=\"middle\">&nbsp;</td>\n\t\t<td align=\"left\" valign=\"middle\">Demo &lt;tape&gt; "
         "&amp; &quot;more&quot;</td>\n\t</tr>\n"},
        {false, true, false, false,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\">&nbsp;<a "
         "href=\"../Music/Rock/demo.zip\">demo.zip</a></td>\n\t\t<td  width=\"80\" align=\"right\" "
         "valign=\"middle\">1.50 MB</td>\n\t\t<td width=\"10\">&nbsp;</td>\n\t\t<td align=\"left\" "
         "valign=\"middle\">Demo &lt;tape&gt; &amp; &quot;more&quot;</td>\n\t</tr>\n"},
    };
    for (const Case& c : cases) {
        TFolderFacts facts;
        facts.title = "Rock";
        facts.rows.push_back(c.folder ? folder_row() : file_row());
        std::string head = "<html>\n<head>\n\t<title>Rock</title>\n</head>\n<body bgcolor=\"#ffffff\"";
        // The expected page is the head up to the bgcolor value, then the link colours and table
        // start, the one row and the foot.
        EXPECT_EQ(page_of(facts, settings_for(c.icons, c.mini, c.absolute)),
                  head + kHeadEnd + c.row + kFoot)
            << c.icons << c.mini << c.absolute << c.folder;
    }
}

TEST(ClassicPage, HeadTakesTheTitleAndTheBackgroundAsTheyMayStand)
{
    // Each head stops just before the link colours, where kHeadEnd takes over. A background that
    // is switched off leaves out its whole attribute, and when both are on the picture comes
    // before the colour. The letter "ő" is expected as "&otilde;", so writing it as a number or as
    // UTF-8 would fail.
    struct Case {
        bool root;
        std::string title;
        bool color, image;
        std::string head;
    } cases[] = {
        {true, "My site", true, false, "<title>My site</title>\n</head>\n<body bgcolor=\"#ffffff\""},
        {true, "", false, false, "<title></title>\n</head>\n<body"},
        {true, "Zene <ő>", false, true,
         "<title>Zene &lt;&otilde;&gt;</title>\n</head>\n<body background=\"a%20b.jpg\""},
        // A folder's title is its name, shown as a row shows it.
        {false, "Öreg & új", true, true,
         "<title>&Ouml;reg &amp; &uacute;j</title>\n</head>\n<body background=\"a%20b.jpg\" "
         "bgcolor=\"#ffffff\""},
    };
    for (const Case& c : cases) {
        TFolderFacts facts;
        facts.root = c.root;
        facts.title = c.title;
        TSiteSettings settings = settings_for(false, true, false);
        // Colour and picture values are set in every case, so only the two switches decide what is
        // written.
        settings.useColor = c.color;
        settings.useImage = c.image;
        settings.image = "a b.jpg";
        EXPECT_EQ(page_of(facts, settings),
                  "<html>\n<head>\n\t" + c.head + kHeadEnd + kFoot)
            << c.title;
    }
}

TEST(ClassicPage, ALinkShowsWhatItLeadsToAndAnUnknownSizeNothing)
{
    // The row is a link whose own name and path differ from its target. The page must use the
    // target for both: the text is its last step, and the href climbs three steps from
    // "/home/u/Murv" to the root before going down to "data".
    TFolderFacts facts;
    TRowFacts row = file_row();
    row.name = "alias.txt";
    row.link = true;
    row.path = "/home/u/Music/alias.txt";
    row.target = "/data/real name.txt";
    // -1 marks a size that is not known.
    row.size = -1;
    row.description.clear();
    facts.rows.push_back(row);
    std::string page = page_of(facts, settings_for(false, true, false));
    EXPECT_NE(page.find("<a href=\"../../../data/real%20name.txt\">real name.txt</a>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("valign=\"middle\"></td>"), std::string::npos) << page;
    // The link's own name may appear nowhere, neither as text nor inside an href.
    EXPECT_EQ(page.find("alias"), std::string::npos);
}

TEST(RowOrder, FoldersFirstThenEachGroupByTheKeyAsked)
{
    auto row = [](bool folder, const char* name, int64 size, int64 modified) {
        TRowFacts r;
        r.folder = folder;
        r.name = name;
        r.size = size;
        r.modified = modified;
        return r;
    };
    // y and z have the same size, and so do both folders, so the size cases also show how ties are
    // settled.
    const std::vector<TRowFacts> rows = {
        row(true, "a", -1, 30), row(true, "b", -1, 10), row(false, "x", 300, 5),
        row(false, "y", 100, 50), row(false, "z", 100, 1),
    };
    // Reversing turns each group round but keeps folders ahead of files. Ties turn too: by size
    // the files run y, z, x (100, 100, 300), and reversed x, z, y. A sort that only swapped the
    // comparison and kept ties in place would give x, y, z.
    struct Case {
        TSortKey key;
        bool reverse;
        std::string order;
    } cases[] = {
        {TSortKey::Name, false, "abxyz"}, {TSortKey::Name, true, "bazyx"},
        {TSortKey::Size, false, "abyzx"}, {TSortKey::Size, true, "baxzy"},
        {TSortKey::Time, false, "bazxy"}, {TSortKey::Time, true, "abyxz"},
    };
    for (const Case& c : cases) {
        // Sorting works in place, so each case starts from a fresh copy in the first order.
        std::vector<TRowFacts> sorted = rows;
        TSiteSettings settings;
        settings.sort = c.key;
        settings.reverse = c.reverse;
        sort_rows(&sorted, settings);
        std::string order;
        for (const TRowFacts& r : sorted)
            order += r.name;
        EXPECT_EQ(order, c.order) << int(c.key) << c.reverse;
    }
}

TEST(PageOut, APageOfManyRowsIsHeldInPiecesAndJoinsWhole)
{
    TPageOut out;
    std::string expected;
    // A row is at most 47 bytes long, and all of them together come to about 2.3 million bytes,
    // enough to need more than one piece.
    for (int i = 0; i < 50000; i++) {
        std::string row = "row " + std::to_string(i) + " of a page that grows past a megabyte\n";
        out << row;
        expected += row;
    }
    EXPECT_GT(out.Pieces().size(), 1u);
    // A piece may pass 1 MiB (1048576 bytes) by up to 128 bytes, which leaves room for a short row
    // that crosses the mark.
    for (const std::string& piece : out.Pieces())
        EXPECT_LE(piece.size(), size_t(1 << 20) + 128);
    EXPECT_EQ(out.Joined(), expected);
}
