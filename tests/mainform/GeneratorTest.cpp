// Generation runs over small trees: the pages written, their order, their rows and links.
#include "mainform/TFileWriter.h"
#include "mainform/TSiteGenerator.h"
#include "tests/TestTree.h"
#include "tests/mainform/PageLinks.h"
#include "tests/mainform/RecordingHost.h"
#include "tests/mainform/StoredZip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <regex>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

const char kLinkColours[] = " link=\"#1144AA\" vlink=\"#7744AA\" alink=\"#FF0000\">\n";
const char kFoot[] = "</table>\n</body>\n</html>\n";

std::string head(const std::string& title, const std::string& body = " bgcolor=\"#ffffff\"")
{
    return "<html>\n<head>\n\t<title>" + title + "</title>\n</head>\n<body" + body + kLinkColours +
           "<table border=\"0\">\n";
}

// Every run is made twice: with files looked at ahead on worker threads, and without.
class Generation : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        o1 = 1, o2 = 0, o3 = 0;
        kikon = true, tikon = true, mini = true;
        source = tree.Folder("src");
        target = tree.Path("out");
        host.inputs[TRunInput::Source] = source;
        host.inputs[TRunInput::Target] = target;
        generator.SetReadAheadWorkers(GetParam());
    }
    void TearDown() override
    {
        o1 = 1, o2 = 0, o3 = 0;
        kikon = true, tikon = true, mini = true;
    }

    std::string Page(const std::string& name) { return ReadFile(target + "/" + name); }

    void Run() { generator.GenerateSite(); }
    // A run of a generator of its own, from `from` into `into`, as this test's walk goes; how
    // many failures it told.
    size_t RunAnother(const std::string& from, const std::string& into)
    {
        RecordingHost other;
        other.inputs[TRunInput::Source] = from;
        other.inputs[TRunInput::Target] = into;
        TSiteGenerator another(&other);
        another.SetReadAheadWorkers(GetParam());
        another.GenerateSite();
        return other.failures.size();
    }

    TestTree tree;
    RecordingHost host;
    TSiteGenerator generator{&host};
    std::string source;
    std::string target;
};

// Checks that every link of every page in the folder leads to something that exists, and that
// no link holds a byte a browser could read in more than one way.
void expect_all_links_resolve(const std::string& folder)
{
    int checked = 0;
    for (const std::string& name : ListFolder(folder)) {
        if (name.size() < 5 || name.substr(name.size() - 5) != ".html")
            continue;
        for (const std::string& link : links_of(ReadFile(folder + "/" + name))) {
            for (unsigned char c : link)
                EXPECT_TRUE(c > 0x20 && c < 0x7f) << "raw byte in link " << link << " of " << name;
            std::string path = decode_link(link);
            if (path[0] != '/')
                path = folder + "/" + path;
            EXPECT_TRUE(FileExists(path)) << name << ": " << link << " -> " << path;
            checked++;
        }
    }
    EXPECT_GT(checked, 0);
}

} // namespace

TEST_P(Generation, RowVariantsFollowTheIconOptions)
{
    tree.Folder("src/sub");
    tree.File("src/f.txt", "hello");
    host.inputs[TRunInput::Title] = "T";

    const std::string folderCell = "\t\t<td valign=\"middle\">&nbsp;<a href=\"srcsub.html\">sub</a></td>\n\t</tr>\n";
    const std::string fileCells =
        "&nbsp;<a href=\"../src/f.txt\">f.txt</a></td>\n\t\t<td width=\"80\" align=\"right\" "
        "valign=\"middle\">5 B</td>\n\t\t<td width=\"10\" align=\"left\" valign=\"middle\">&nbsp;"
        "</td>\n\t\t<td align=\"left\" valign=\"middle\"></td>\n\t</tr>\n";
    auto icon_cell = [](const std::string& side, const std::string& picture) {
        return "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"" + side +
               "\"><img src=\"pic/" + picture + "\" width=\"" + side + "\" height=\"" + side +
               "\" border=\"0\"></td>\n";
    };
    struct Case {
        bool icons;
        bool small;
        std::string rows;
    };
    const Case cases[] = {
        {true, true,
         icon_cell("16", "sub_m.jpg") + folderCell + icon_cell("16", "f.txt_m.jpg") +
             "\t\t<td width=\"400\" align=\"left\" valign=\"middle\">" + fileCells},
        {true, false,
         icon_cell("32", "sub.jpg") + folderCell + icon_cell("32", "f.txt.jpg") +
             "\t\t<td width=\"400\" align=\"left\" valign=\"middle\">" + fileCells},
        {false, true,
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\" valign=\"middle\">&nbsp;"
         "<a href=\"srcsub.html\">sub</a></td>\n\t</tr>\n"
         "\t<tr align=\"left\" valign=\"middle\">\n\t\t<td width=\"400\">&nbsp;<a "
         "href=\"../src/f.txt\">f.txt</a></td>\n\t\t<td  width=\"80\" align=\"right\" "
         "valign=\"middle\">5 B</td>\n\t\t<td width=\"10\">&nbsp;</td>\n\t\t<td align=\"left\" "
         "valign=\"middle\"></td>\n\t</tr>\n"},
    };
    for (const Case& c : cases) {
        kikon = c.icons;
        mini = c.small;
        Run();
        EXPECT_EQ(Page("index.html"), head("T") + c.rows + kFoot) << c.icons << c.small;
        EXPECT_EQ(Page("srcsub.html"), head("sub") + kFoot);
    }
    EXPECT_TRUE(FileExists(target + "/pic/f.txt_m.jpg"));
    EXPECT_TRUE(FileExists(target + "/pic/sub.jpg"));
}

TEST_P(Generation, HeadCarriesTheChosenBackground)
{
    kikon = false;
    host.inputs[TRunInput::BackgroundColor] = "#102030";
    host.inputs[TRunInput::BackgroundImage] = "/pics/back ground.jpg";
    host.inputs[TRunInput::Title] = "My site";
    struct Case {
        int32 colour;
        int32 image;
        std::string body;
    };
    const Case cases[] = {
        {1, 0, " bgcolor=\"#102030\""},
        {0, 0, ""},
        {0, 1, " background=\"/pics/back%20ground.jpg\""},
        {1, 1, " background=\"/pics/back%20ground.jpg\" bgcolor=\"#102030\""},
        // Only exactly 1 counts as on.
        {2, -1, ""},
    };
    for (const Case& c : cases) {
        o1 = c.colour;
        o3 = c.image;
        Run();
        // Plain texts go in as typed; an empty folder gives an empty table.
        EXPECT_EQ(Page("index.html"), head("My site", c.body) + kFoot);
    }
}

// Typed texts cannot break the page: a title cannot open an element, a picture path or a
// colour cannot end its attribute, and letters outside ASCII read the same in any charset.
TEST_P(Generation, TypedTextsCannotBreakTheHead)
{
    kikon = false;
    o1 = 1, o3 = 1;
    host.inputs[TRunInput::Title] = "Zene &amp; ő </title><script>x</script>";
    host.inputs[TRunInput::BackgroundImage] = "/k\xc3\xa9p\" onload=\"x.jpg";
    host.inputs[TRunInput::BackgroundColor] = "red\" onload=\"<x>";
    Run();
    EXPECT_EQ(Page("index.html"),
              head("Zene &amp; &otilde; &lt;/title&gt;&lt;script&gt;x&lt;/script&gt;",
                   " background=\"/k%C3%A9p%22%20onload=%22x.jpg\""
                   " bgcolor=\"red&quot; onload=&quot;&lt;x&gt;\"") +
                  kFoot);
}

TEST_P(Generation, FoldersComeFirstSortedAndPagesDeepestFirst)
{
    tree.File("src/c.txt");
    tree.File("src/B.txt");
    tree.File("src/a.txt");
    tree.Folder("src/b");
    tree.Folder("src/a/x/y");
    kikon = false;
    Run();

    EXPECT_EQ(host.pages, (std::vector<std::string>{target + "/xy.html", target + "/ax.html",
                                                    target + "/srca.html", target + "/srcb.html",
                                                    target + "/index.html"}));
    ASSERT_FALSE(host.events.empty());
    EXPECT_EQ(host.events.front(), "started");
    EXPECT_EQ(host.events.back(), "ended");

    std::string root = Page("index.html");
    std::vector<std::string> order;
    for (const std::string& link : links_of(root))
        order.push_back(link);
    EXPECT_EQ(order, (std::vector<std::string>{"srca.html", "srcb.html", "../src/B.txt",
                                               "../src/a.txt", "../src/c.txt"}));
    // A folder page lists only its own entries: no row back up.
    EXPECT_EQ(links_of(Page("ax.html")), std::vector<std::string>{"xy.html"});
}

TEST_P(Generation, HostileNamesAreEscapedAndEveryLinkResolves)
{
    const std::string names[] = {"a & b", "<img src=x onerror=alert(1)>", "q\"uote", "h#sh",
                                 "what?", "100%", "c:d", "façade", "Szép fájl", "tab\there"};
    for (const std::string& name : names) {
        tree.File("src/" + name + ".txt", name);
        tree.Folder("src/dir " + name);
    }
    tree.File("src/dir façade/inner.txt", "x");
    Run();
    EXPECT_TRUE(host.failures.empty());
    expect_all_links_resolve(target);

    std::string root = Page("index.html");
    EXPECT_EQ(root.find("<img src=x"), std::string::npos);
    EXPECT_NE(root.find(">&lt;img src=x onerror=alert(1)&gt;.txt</a>"), std::string::npos);
    EXPECT_NE(root.find(">q&quot;uote.txt</a>"), std::string::npos);
    EXPECT_NE(root.find(">fa&#231;ade.txt</a>"), std::string::npos);
    EXPECT_NE(root.find(">Sz&eacute;p f&aacute;jl.txt</a>"), std::string::npos);
    EXPECT_NE(root.find("href=\"../src/fa%C3%A7ade.txt\""), std::string::npos);
    EXPECT_NE(root.find("href=\"../src/a%20&amp;%20b.txt\""), std::string::npos);
    // Folder page titles are shown names too.
    EXPECT_NE(Page("srcdir_façade.html").find("<title>dir fa&#231;ade</title>"),
              std::string::npos);
}

TEST_P(Generation, LinksResolveFromATargetAnywhere)
{
    tree.File("src/deep/er/file one.txt", "1");
    tree.File("src/top.txt", "2");
    struct Case {
        std::string target;
        int32 absolute;
    };
    const Case cases[] = {
        {tree.Path("elsewhere/far/site"), 0},
        {tree.Path("src/inside"), 0},
        {tree.Path("out/"), 0},
        {tree.Path("abs"), 1},
    };
    for (const Case& c : cases) {
        tree.Folder("elsewhere/far");
        host.inputs[TRunInput::Target] = c.target;
        o2 = c.absolute;
        Run();
        EXPECT_TRUE(host.failures.empty()) << c.target;
        expect_all_links_resolve(c.target);
    }
    // A trailing "/" keeps picture links relative.
    EXPECT_NE(ReadFile(tree.Path("out/index.html")).find("src=\"pic/top.txt_m.jpg\""),
              std::string::npos);
    // Absolute links are the full paths.
    EXPECT_NE(ReadFile(tree.Path("abs/index.html")).find("href=\"" + source + "/top.txt\""),
              std::string::npos);
}

TEST_P(Generation, CyclesEndAndLinkToThePageBeingWritten)
{
    tree.Folder("src/a/b");
    tree.Link("src/a/b/up", "../..");
    tree.Link("src/loop", ".");
    kikon = false;
    Run();

    EXPECT_EQ(host.pages.size(), 3u);
    EXPECT_NE(Page("ab.html").find("<a href=\"index.html\">src</a>"), std::string::npos);
    EXPECT_NE(Page("index.html").find("<a href=\"index.html\">src</a>"), std::string::npos);
    expect_all_links_resolve(target);
}

TEST_P(Generation, NameCollisionsLoseNoPage)
{
    tree.File("src/x/ab/one.txt");
    tree.File("src/xa/b/two.txt");
    // A second way to a folder: published once, and the second row links to that page.
    tree.Link("src/zz", "x/ab");
    host.inputs[TRunInput::IndexName] = "srcx.html";
    kikon = false;
    Run();

    EXPECT_TRUE(host.failures.empty());
    EXPECT_NE(Page("srcx.html").find("<title></title>"), std::string::npos);
    EXPECT_NE(Page("srcx_2.html").find("<title>x</title>"), std::string::npos);
    EXPECT_NE(Page("xab.html").find("one.txt"), std::string::npos);
    EXPECT_NE(Page("xab_2.html").find("two.txt"), std::string::npos);
    EXPECT_FALSE(FileExists(target + "/xab_3.html"));
    EXPECT_NE(Page("srcx_2.html").find("href=\"xab.html\""), std::string::npos);
    EXPECT_NE(Page("srcxa.html").find("href=\"xab_2.html\""), std::string::npos);
    EXPECT_NE(Page("srcx.html").find("href=\"xab.html\">ab</a>"), std::string::npos);
    expect_all_links_resolve(target);
}

TEST_P(Generation, LinksAreFollowedAndBrokenOnesGiveNoRow)
{
    tree.File("elsewhere/real name.txt", "123456");
    tree.Link("src/alias.txt", tree.Path("elsewhere/real name.txt"));
    tree.Link("src/broken", tree.Path("nowhere"));
    mkfifo(tree.Path("src/pipe").c_str(), 0666);
    kikon = false;
    Run();
    std::string root = Page("index.html");
    EXPECT_NE(root.find("<a href=\"../elsewhere/real%20name.txt\">real name.txt</a>"),
              std::string::npos);
    EXPECT_NE(root.find(">6 B<"), std::string::npos);
    EXPECT_EQ(root.find("broken"), std::string::npos);
    EXPECT_EQ(root.find("pipe"), std::string::npos);
    EXPECT_EQ(links_of(root).size(), 1u);
}

TEST_P(Generation, VanishingEntriesGiveNoRowAndNoCrash)
{
    tree.File("src/a/inner.txt");
    tree.Folder("src/b");
    tree.File("src/f1.txt");
    tree.File("src/f2.txt");
    kikon = false;
    // Folder "a" refreshes once (its file); then "b", listed already, goes. The root's file
    // pass refreshes after its first entry; then f2, listed already, goes.
    host.onEntryDone = [&](int count) {
        if (count == 1)
            rmdir(tree.Path("src/b").c_str());
        if (count == 3)
            unlink(tree.Path("src/f2.txt").c_str());
    };
    Run();
    std::string root = Page("index.html");
    EXPECT_NE(root.find("srca.html"), std::string::npos);
    EXPECT_NE(root.find("f1.txt"), std::string::npos);
    EXPECT_EQ(root.substr(root.size() - std::strlen(kFoot)), kFoot);
    // Read at its turn, an entry that went has no row. Looked at ahead, it may keep the row it
    // had a moment before it went, and a folder then its (empty) page: never a row without a
    // page.
    bool rowOfB = root.find("srcb.html") != std::string::npos;
    EXPECT_EQ(rowOfB, FileExists(target + "/srcb.html"));
    if (GetParam() == 0) {
        EXPECT_FALSE(rowOfB);
        EXPECT_EQ(root.find("f2.txt"), std::string::npos);
    }
}

// A folder of thousands of files gives one whole page: every row once, in order, between the
// head and the foot, however the text is held while it grows.
TEST_P(Generation, AHugeFolderGivesOneWholePage)
{
    kikon = false;
    const int kFiles = 6000; // well over a megabyte of rows
    std::string big = tree.Folder("src/big");
    for (int i = 0; i < kFiles; i++) {
        char name[32];
        std::snprintf(name, sizeof(name), "file-%05d.txt", i);
        std::FILE* f = std::fopen((big + "/" + name).c_str(), "w");
        ASSERT_TRUE(f);
        std::fclose(f);
    }
    Run();
    std::string page = Page("srcbig.html");
    const std::string top = head("big");
    ASSERT_GT(page.size(), size_t(1) << 20);
    EXPECT_EQ(page.substr(0, top.size()), top);
    EXPECT_EQ(page.substr(page.size() - std::strlen(kFoot)), kFoot);
    size_t at = 0;
    for (int i = 0; i < kFiles; i++) {
        char name[48];
        std::snprintf(name, sizeof(name), "file-%05d.txt</a>", i);
        size_t found = page.find(name, at);
        ASSERT_NE(found, std::string::npos) << name;
        at = found + 1;
    }
    EXPECT_EQ(std::count(page.begin(), page.end(), '\n'),
              std::count(top.begin(), top.end(), '\n') + 6 * kFiles + 3);
}

// With the source itself as the target, the site lives beside the files: the files of the
// tree are rows, what runs wrote (pages, pictures, the lock and the record) never is, and a
// file of the tree is never replaced by a page, on the first run or any later one.
TEST_P(Generation, ASiteInsideItsTreeNeverListsItselfNorReplacesTheTreesFiles)
{
    tree.File("src/a/inner.txt", "inner");
    tree.File("src/b/c/deep.txt", "deep");
    tree.File("src/top.txt", "top");
    tree.File("src/index.html", "my own page");
    host.inputs[TRunInput::Target] = source;
    std::vector<std::string> keptBefore;
    for (int run = 0; run < 3; run++) {
        Run();
        SCOPED_TRACE("run " + std::to_string(run));
        EXPECT_TRUE(host.failures.empty());
        EXPECT_EQ(ReadFile(source + "/index.html"), "my own page");
        ASSERT_TRUE(FileExists(source + "/index_2.html"));
        std::string root = ReadFile(source + "/index_2.html");
        for (const char* name : {"top.txt", "index.html"})
            EXPECT_NE(root.find(std::string("\">") + name + "</a>"), std::string::npos) << name;
        for (const char* name : {"srca.html", "srcb.html", "bc.html", "index_2.html", "pic",
                                 ".murvatek-manifest", ".murvatek-lock", "_m.jpg_m.jpg"})
            EXPECT_EQ(root.find(std::string(">") + name), std::string::npos) << name;
        // Picture names do not grow from run to run.
        for (const std::string& picture : ListFolder(source + "/pic"))
            EXPECT_EQ(picture.find("_m.jpg_m.jpg"), std::string::npos) << picture;
        EXPECT_EQ(generator.LastRun().kept.size(), 1u);
    }
}

TEST_P(Generation, IndexNameWithBlanksAndAnEmptyOne)
{
    tree.Folder("src/sub");
    host.inputs[TRunInput::IndexName] = "my index.html";
    Run();
    EXPECT_TRUE(FileExists(target + "/my_index.html"));

    host.inputs[TRunInput::IndexName] = "";
    Run();
    ASSERT_EQ(host.failures.size(), 1u);
    EXPECT_EQ(host.failures[0].path, (target + "/").c_str());
    EXPECT_EQ(host.failures[0].reason, "the index file name is empty");
    // The other pages are written all the same, and the run ends normally.
    EXPECT_EQ(generator.LastRun().pages, 1);
    EXPECT_EQ(host.events.back(), "ended");
}

TEST_P(Generation, PagesCarryTheirFileType)
{
    Run();
    char type[64] = {};
    ssize_t length =
        getxattr((target + "/index.html").c_str(), "user.mime_type", type, sizeof(type) - 1);
    if (length < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP))
        GTEST_SKIP() << "no extended attributes on this file system";
    EXPECT_STREQ(type, "text/html");
}

// A source that names no readable folder writes nothing at all: not even the target is made,
// and a site already there stays as it was.
TEST_P(Generation, ASourceThatCannotBeWalkedWritesNothing)
{
    tree.File("a file", "x");
    tree.File("out/index.html", "the site");
    struct Case {
        std::string source;
        status_t status;
    } cases[] = {
        {"", B_ENTRY_NOT_FOUND},
        {tree.Path("no such folder"), B_ENTRY_NOT_FOUND},
        {tree.Path("a file"), B_NOT_A_DIRECTORY},
    };
    for (const Case& c : cases) {
        host.inputs[TRunInput::Source] = c.source;
        host.events.clear();
        Run();
        const TRunReport& report = generator.LastRun();
        EXPECT_EQ(report.refusal, TRunRefusal::Source) << c.source;
        EXPECT_EQ(report.refusedStatus, c.status) << c.source;
        EXPECT_STREQ(report.refusedPath.String(), c.source.c_str());
        EXPECT_EQ(host.events, std::vector<std::string>{"ended"}) << c.source;
        EXPECT_EQ(ListFolder(target), std::vector<std::string>{"index.html"});
        EXPECT_EQ(Page("index.html"), "the site");
    }
}

// The target is made with every folder missing on the way; one that cannot be made or written
// is said once and nothing is written.
TEST_P(Generation, TheTargetIsMadeOrRefusedBeforeTheWalk)
{
    tree.File("src/sub/f.txt");
    host.inputs[TRunInput::Target] = tree.Path("missing/parents/site");
    Run();
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(generator.LastRun().refusal, TRunRefusal::None);
    EXPECT_TRUE(FileExists(tree.Path("missing/parents/site/index.html")));
    EXPECT_TRUE(FileExists(tree.Path("missing/parents/site/srcsub.html")));

    tree.File("in the way", "x");
    host.inputs[TRunInput::Target] = tree.Path("in the way/site");
    host.events.clear();
    Run();
    const TRunReport& report = generator.LastRun();
    EXPECT_EQ(report.refusal, TRunRefusal::Target);
    EXPECT_EQ(report.refusedStatus, B_NOT_A_DIRECTORY);
    EXPECT_EQ(report.pages, 0);
    EXPECT_TRUE(host.failures.empty());
    EXPECT_EQ(host.events, std::vector<std::string>{"ended"});
}

// A folder reached by many ways is published once: links to one folder from every level do
// not multiply the pages (each level doubles the ways down).
TEST_P(Generation, EachRealFolderIsPublishedOnce)
{
    kikon = false;
    const int kLevels = 14;
    std::string level = "src/real";
    std::vector<std::string> levels;
    for (int i = 0; i < kLevels; i++) {
        levels.push_back(level);
        level += "/l" + std::to_string(i);
    }
    tree.Folder(levels.back());
    for (int i = 0; i + 1 < kLevels; i++) {
        tree.Link(levels[i] + "/x", tree.Path(levels[i + 1]));
        tree.Link(levels[i] + "/y", tree.Path(levels[i + 1]));
    }
    Run();
    // The source, and each level once.
    EXPECT_EQ(generator.LastRun().pages, 1 + kLevels);
    EXPECT_EQ(generator.LastRun().folders, 1 + kLevels);
    std::string first = Page("reall0.html");
    EXPECT_NE(first.find("<a href=\"l0l1.html\">l1</a>"), std::string::npos) << first;
    // Both links and the folder itself lead to the one page.
    size_t rows = 0;
    for (size_t at = 0; (at = first.find("href=\"l0l1.html\"", at)) != std::string::npos; at++)
        rows++;
    EXPECT_EQ(rows, 3u);
    expect_all_links_resolve(target);
}

// The kernel's own file systems keep their row but are not walked; with one file system, no
// other file system is walked either.
TEST_P(Generation, KernelFileSystemsAndOtherFileSystemsAreNotWalked)
{
    struct stat proc, here;
    if (stat("/proc/self", &proc) != 0)
        GTEST_SKIP() << "no /proc here";
    kikon = false;
    tree.Link("src/system", "/proc");
    tree.File("src/plain.txt", "x");
    Run();
    const TRunReport& report = generator.LastRun();
    ASSERT_EQ(report.skipped.size(), 1u);
    EXPECT_STREQ(report.skipped[0].String(), "/proc");
    std::string root = Page("index.html");
    EXPECT_NE(root.find("<a href=\"proc.html\">proc</a>"), std::string::npos) << root;
    EXPECT_EQ(Page("proc.html"), head("proc") + kFoot);
    EXPECT_LT(report.pages, 5);
    // Nor do the workers that read ahead of the walk list such a folder.
    TFolderListing listing;
    list_folder_path("/proc", &listing, true);
    EXPECT_EQ(listing.status, B_NOT_ALLOWED);
    EXPECT_TRUE(listing.entries.empty());
    // Not even when found in a folder of an ordinary file system, as a link leads there.
    ASSERT_EQ(stat(source.c_str(), &here), 0);
    TFolderListing found;
    found.parentDevice = here.st_dev;
    list_folder_path("/proc", &found, true);
    EXPECT_EQ(found.status, B_NOT_ALLOWED);
    EXPECT_TRUE(found.entries.empty());
    list_folder_path(source, &listing, true);
    EXPECT_EQ(listing.status, B_OK);
    EXPECT_EQ(listing.entries.size(), 2u);

    // A folder on another file system than the source's.
    ASSERT_EQ(stat(source.c_str(), &here), 0);
    struct stat other;
    const char* elsewhere = "/dev/shm";
    if (stat(elsewhere, &other) != 0 || !S_ISDIR(other.st_mode) || other.st_dev == here.st_dev)
        GTEST_SKIP() << "no folder on another file system";
    tree.Link("src/shm", elsewhere);
    generator.SetOneFileSystem(true);
    Run();
    generator.SetOneFileSystem(false);
    std::vector<std::string> skipped;
    for (const BString& path : generator.LastRun().skipped)
        skipped.push_back(path.String());
    EXPECT_NE(std::find(skipped.begin(), skipped.end(), std::string(elsewhere)), skipped.end());
    EXPECT_EQ(Page("devshm.html"), head("shm") + kFoot);
}

// Folders below and above the longest path the system takes, and a stack no deeper than a
// few frames: a tree ten thousand folders deep is published whole.
TEST_P(Generation, ATreeDeeperThanTheLongestPathIsPublishedWhole)
{
    kikon = false;
    const int kDepth = 10000;
    std::string top = tree.Folder("src/deep");
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < kDepth; i++) {
        ASSERT_EQ(mkdirat(fd, "dd", 0755), 0) << i;
        if (i == kDepth - 1) {
            int file = openat(fd, "bottom.txt", O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(file, 0);
            close(file);
        }
        int next = openat(fd, "dd", O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    close(fd);
    Run();
    // Pulls the chain apart again, so the tree can be removed by path.
    auto flatten = [&] {
        int root = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        int at = dup(root);
        for (int i = 0;; i++) {
            std::string name = "flat" + std::to_string(i);
            if (renameat(at, "dd", root, name.c_str()) != 0)
                break;
            close(at);
            at = openat(root, name.c_str(), O_RDONLY | O_DIRECTORY);
        }
        close(at);
        close(root);
    };
    const TRunReport& report = generator.LastRun();
    EXPECT_EQ(report.folders, kDepth + 2);
    EXPECT_EQ(report.pages, kDepth + 2);
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(report.readFailures.empty());
    // Every folder "dd" inside "dd" has a page, each linking to the next; the one but last
    // holds the file.
    EXPECT_NE(Page("deepdd.html").find("href=\"dddd.html\""), std::string::npos);
    EXPECT_NE(Page("dddd.html").find("href=\"dddd_2.html\""), std::string::npos);
    std::string last = Page("dddd_" + std::to_string(kDepth - 2) + ".html");
    EXPECT_NE(last.find("bottom.txt"), std::string::npos);
    flatten();
}

// Deeper than the walk keeps folders open, and every level reached through a link from one
// whose ".." it is not: on the way back each folder is opened again by the links that led
// there, and its files are still read.
TEST_P(Generation, FoldersOpenedAgainOnTheWayBackAreTheOnesLeft)
{
    kikon = false;
    const int kLevels = 300;
    for (int i = 0; i < kLevels; i++) {
        std::string level = "store/d" + std::to_string(i);
        tree.File(level + "/f" + std::to_string(i) + ".txt", std::string(size_t(i + 1), 'x'));
        if (i + 1 < kLevels)
            tree.Link(level + "/a", tree.Path("store/d" + std::to_string(i + 1)));
    }
    tree.Link("src/a", tree.Path("store/d0"));
    Run();
    const TRunReport& report = generator.LastRun();
    EXPECT_EQ(report.pages, kLevels + 1);
    EXPECT_TRUE(report.readFailures.empty());
    for (int i = 0; i < kLevels; i++) {
        std::string page = Page("stored" + std::to_string(i) + ".html");
        std::string file = "f" + std::to_string(i) + ".txt</a>";
        ASSERT_NE(page.find(file), std::string::npos) << i;
        EXPECT_NE(page.find(">" + std::to_string(i + 1) + " B<"), std::string::npos) << i;
    }
}

// A name at the length limit makes page and picture names the file system would refuse:
// they are cut the same way every run, stay apart, and every link leads somewhere.
TEST_P(Generation, NamesAtTheLengthLimitGetNamesThatFit)
{
    std::string longFolder(250, 'f');
    std::string longFile(252, 'g');
    std::string other(250, 'f');
    other.back() = 'F';
    tree.File("src/" + longFolder + "/" + longFolder + "/" + longFile, "x");
    tree.File("src/" + longFolder + "/" + other + "/a.txt", "y");
    std::vector<std::string> first;
    for (int run = 0; run < 2; run++) {
        Run();
        EXPECT_TRUE(host.failures.empty()) << host.failures[0].path.String();
        std::vector<std::string> pages;
        for (const std::string& name : ListFolder(target)) {
            EXPECT_LE(name.size(), 255u);
            if (name.size() > 5 && name.substr(name.size() - 5) == ".html")
                pages.push_back(name);
        }
        EXPECT_EQ(pages.size(), 4u);
        if (run == 0)
            first = pages;
        else
            EXPECT_EQ(pages, first);
        expect_all_links_resolve(target);
    }
}

// Two runs into one target take turns, and neither leaves a temporary file behind; one that
// was killed half-way leaves files that the next run removes.
TEST_P(Generation, RunsIntoOneTargetTakeTurnsAndLeaveNoTemporaryFiles)
{
    for (int i = 0; i < 40; i++)
        tree.File("src/f" + std::to_string(i) + ".txt", std::string(size_t(i), 'x'));
    tree.File("src/sub/inner.txt", "y");
    tree.File("out/pic/.murvatek-Ab12Cd", "left by a killed run");
    tree.File("out/.murvatek-Zz9876", "left by a killed run");
    tree.File("out/pic/.murvatek-notours", "a file of somebody else");
    auto run = [&] { return RunAnother(source, target); };
    for (int round = 0; round < 3; round++) {
        std::thread second([&] { EXPECT_EQ(run(), 0u); });
        EXPECT_EQ(run(), 0u);
        second.join();
    }
    std::vector<std::string> left;
    for (const std::string& folder : {target, target + "/pic"}) {
        for (const std::string& name : ListFolder(folder)) {
            if (name.rfind(".murvatek-", 0) == 0 && name != ".murvatek-lock" &&
                name != ".murvatek-manifest")
                left.push_back(name);
        }
    }
    EXPECT_EQ(left, std::vector<std::string>{".murvatek-notours"});
    EXPECT_NE(Page("index.html").find("f39.txt"), std::string::npos);
}

// Runs at once in one process, into targets of their own, each name their pages as a run alone
// does: no run takes a page name the other made.
TEST_P(Generation, RunsAtOnceInOneProcessNameTheirOwnPages)
{
    for (int i = 0; i < 300; i++) {
        tree.File("a/a" + std::to_string(i) + "/f.txt", "x");
        tree.File("b/b" + std::to_string(i) + "/f.txt", "y");
    }
    auto run = [&](const char* from, const std::string& into) {
        return RunAnother(tree.Path(from), tree.Path(into));
    };
    ASSERT_EQ(run("a", "alone-a"), 0u);
    ASSERT_EQ(run("b", "alone-b"), 0u);
    for (int round = 0; round < 3; round++) {
        std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        std::thread second([&] { EXPECT_EQ(run("b", b), 0u); });
        EXPECT_EQ(run("a", a), 0u);
        second.join();
        for (const auto& [site, alone] : {std::pair{a, "alone-a"}, std::pair{b, "alone-b"}}) {
            std::vector<std::string> pages = ListFolder(tree.Path(site));
            ASSERT_EQ(pages, ListFolder(tree.Path(alone))) << site;
            for (const std::string& name : pages) {
                if (name.size() > 5 && name.substr(name.size() - 5) == ".html") {
                    EXPECT_EQ(ReadFile(tree.Path(site + "/" + name)),
                              ReadFile(tree.Path(std::string(alone) + "/" + name)))
                        << site << "/" << name;
                }
            }
        }
    }
}

// A damaged record is said once; the run that finds it writes a sound one.
TEST_P(Generation, ADamagedRecordIsSaidAndMendedByTheRun)
{
    tree.File("src/a.txt");
    tree.File("out/.murvatek-manifest", "not a record of ours\n");
    Run();
    const TRunReport& report = generator.LastRun();
    ASSERT_EQ(report.readFailures.size(), 1u);
    EXPECT_EQ(report.readFailures[0].path, (target + "/.murvatek-manifest").c_str());
    EXPECT_NE(ReadFile(target + "/.murvatek-manifest").find("page\tindex.html\t"),
              std::string::npos);
    Run();
    EXPECT_TRUE(generator.LastRun().readFailures.empty());
}

// A modern run over a small tree: pages for today's browsers, their heading and way up, the
// descriptions of archives in any letter case and of descript.ion decoded, a README, a link
// under its own name, pictures by their content, and the same bytes on every run.
TEST_P(Generation, AModernRunPublishesTheTreeForTodaysBrowsers)
{
    tree.File("src/Zene/Régi dalok/dal.mp3", "mp3");
    tree.File("src/Zene/tape.zip",
              stored_zip({{"file_id.diz", "\xC9\xCD\xBB Demo \x81\x62\x65r\r\nline two\r\n"}}));
    tree.File("src/Zene/notes.txt", "n");
    tree.File("src/Zene/descript.ion", "notes.txt Notes <b>of</b> the band\r\n");
    tree.File("src/README.md", "# Hello\n\nSome *text* <script>x()</script>\n");
    tree.Link("src/shortcut.txt", tree.Path("src/Zene/notes.txt"));
    generator.SetPageStyle(TPageStyle::Modern);
    generator.SetLanguage("en");
    generator.SetReadme(true);
    Run();
    generator.SetPageStyle(TPageStyle::Classic);
    generator.SetReadme(false);
    ASSERT_TRUE(host.failures.empty());

    std::string root = Page("index.html");
    EXPECT_EQ(root.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(root.find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(root.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(root.find("<em>text</em>"), std::string::npos);
    EXPECT_EQ(root.find("<script>x()"), std::string::npos);
    EXPECT_NE(root.find(">shortcut.txt</a>"), std::string::npos) << root;
    EXPECT_NE(root.find("href=\"../src/shortcut.txt\""), std::string::npos);

    std::string zene = Page("srcZene.html");
    EXPECT_NE(zene.find("href=\"index.html\""), std::string::npos) << "a way up";
    EXPECT_NE(zene.find("href=\"../src/Zene/notes.txt\""), std::string::npos) << "a file's row";
    EXPECT_NE(zene.find("Régi dalok</a>"), std::string::npos) << zene;
    EXPECT_NE(zene.find("╔═╗ Demo über<br>line two"), std::string::npos) << zene;
    EXPECT_NE(zene.find("Notes &lt;b&gt;of&lt;/b&gt; the band"), std::string::npos);
    std::string deep = Page("ZeneR\xC3\xA9gi_dalok.html");
    EXPECT_NE(deep.find("href=\"srcZene.html\""), std::string::npos) << deep;

    // A few distinct pictures, named by their content, instead of one per row.
    std::vector<std::string> pictures = ListFolder(target + "/pic");
    EXPECT_LT(pictures.size(), 8u);
    for (const std::string& picture : pictures)
        EXPECT_EQ(picture.size(), 32u + 4u) << picture;
    expect_all_links_resolve(target);

    std::map<std::string, std::string> first;
    for (const std::string& name : ListFolder(target))
        if (name.size() > 5 && name.substr(name.size() - 5) == ".html")
            first[name] = Page(name);
    generator.SetPageStyle(TPageStyle::Modern);
    generator.SetReadme(true);
    Run();
    generator.SetPageStyle(TPageStyle::Classic);
    generator.SetReadme(false);
    for (const auto& [name, page] : first)
        EXPECT_EQ(Page(name), page) << name;
}

// Exclusions leave entries out of the pages, and an excluded folder is not walked at all.
TEST_P(Generation, ExcludedEntriesAreNoRowsAndExcludedFoldersAreNotWalked)
{
    kikon = false;
    tree.File("src/keep.txt");
    tree.File("src/scratch.tmp");
    tree.File("src/.hidden");
    tree.File("src/skip/inside.txt");
    tree.File("src/sub/deep/gone.txt");
    tree.File("src/sub/kept.txt");
    tree.File("src/sub/skip"); // a file named like the folders-only pattern stays
    TExclusions exclusions;
    exclusions.Add("*.tmp");
    exclusions.Add("skip/");
    exclusions.Add("sub/deep/**");
    exclusions.Add("/sub/deep");
    exclusions.SetHideDotfiles(true);
    generator.SetExclusions(exclusions);
    Run();
    generator.SetExclusions(TExclusions());
    std::string root = Page("index.html");
    EXPECT_NE(root.find(">keep.txt</a>"), std::string::npos);
    for (const char* gone : {"scratch.tmp", ".hidden", "srcskip.html"})
        EXPECT_EQ(root.find(gone), std::string::npos) << gone;
    EXPECT_FALSE(FileExists(target + "/srcskip.html"));
    EXPECT_FALSE(FileExists(target + "/subdeep.html"));
    std::string sub = Page("srcsub.html");
    EXPECT_NE(sub.find(">kept.txt</a>"), std::string::npos);
    EXPECT_NE(sub.find(">skip</a>"), std::string::npos) << sub;
    EXPECT_EQ(sub.find("subdeep.html"), std::string::npos);
    EXPECT_EQ(generator.LastRun().folders, 2);
}

// A run writes only what changed: a second run over the same tree writes nothing, a changed
// file writes its folder's page alone, and what a removed folder left is stale until a run
// prunes it.
TEST_P(Generation, RunsWriteOnlyWhatChangedAndPruneWhatIsGone)
{
    tree.File("src/a/one.txt", "1");
    tree.File("src/b/two.txt", "2");
    tree.File("src/b/c/three.txt", "3");
    tree.File("src/top.txt", "t");
    Run();
    const TRunReport& report = generator.LastRun();
    EXPECT_EQ(report.pages, 4);
    EXPECT_EQ(report.pagesWritten, 4);
    struct stat before;
    ASSERT_EQ(stat((target + "/index.html").c_str(), &before), 0);

    Run();
    EXPECT_EQ(report.pages, 4);
    EXPECT_EQ(report.pagesWritten, 0);
    EXPECT_GT(report.pictures, 0);
    EXPECT_EQ(report.picturesWritten, 0);
    EXPECT_EQ(report.stale, 0);
    struct stat after;
    ASSERT_EQ(stat((target + "/index.html").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    tree.File("src/b/two.txt", "two, longer");
    Run();
    EXPECT_EQ(report.pagesWritten, 1);
    EXPECT_NE(Page("srcb.html").find(">11 B<"), std::string::npos);

    // A page written over behind the run's back is written again.
    tree.File("out/srca.html", "scribbled");
    Run();
    EXPECT_EQ(report.pagesWritten, 1);
    EXPECT_NE(Page("srca.html").find("one.txt"), std::string::npos);

    int removed = -1;
    RunProgram({"rm", "-rf", tree.Path("src/b")}, &removed);
    ASSERT_EQ(removed, 0);
    Run();
    EXPECT_EQ(report.pages, 2);
    EXPECT_GE(report.stale, 2) << "the pages of b and c, and their pictures";
    EXPECT_TRUE(FileExists(target + "/bc.html"));
    tree.File("out/mine.html", "not a page of ours");
    generator.SetPrune(true);
    Run();
    generator.SetPrune(false);
    EXPECT_GE(report.pruned, 2);
    EXPECT_FALSE(FileExists(target + "/bc.html"));
    EXPECT_FALSE(FileExists(target + "/srcb.html"));
    EXPECT_TRUE(FileExists(target + "/mine.html"));
    EXPECT_TRUE(FileExists(target + "/srca.html"));
    Run();
    EXPECT_EQ(report.stale, 0);
}

// With JSON on, each page has the same folder as JSON beside it, and a site inside its tree
// lists neither.
TEST_P(Generation, EachPageHasItsFolderAsJsonBesideIt)
{
    tree.File("src/sub/a.txt", "abc");
    tree.File("src/top.txt", "t");
    host.inputs[TRunInput::Target] = source;
    generator.SetJson(true);
    Run();
    generator.SetJson(false);
    ASSERT_TRUE(host.failures.empty());
    std::string root = ReadFile(source + "/index.json");
    EXPECT_NE(root.find("\"top.txt\""), std::string::npos) << root;
    EXPECT_NE(root.find("\"srcsub.html\""), std::string::npos) << root;
    EXPECT_NE(root.find("\"link\":\"top.txt\""), std::string::npos) << root;
    std::string sub = ReadFile(source + "/srcsub.json");
    EXPECT_NE(sub.find("\"a.txt\""), std::string::npos) << sub;
    EXPECT_NE(sub.find("\"link\":\"sub/a.txt\""), std::string::npos) << sub;
    EXPECT_EQ(ReadFile(source + "/index.html").find(".json"), std::string::npos);
    EXPECT_EQ(root.find("index.json"), std::string::npos);
    char type[64] = {};
    if (getxattr((source + "/index.json").c_str(), "user.mime_type", type, sizeof(type) - 1) > 0) {
        EXPECT_STREQ(type, "application/json");
    }
}

// Whether a user without rights of its own can reach the folder.
bool open_to_others(const std::string& folder)
{
    for (std::string path = folder; !path.empty(); path = path.substr(0, path.rfind('/'))) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

TEST_P(Generation, UnreadableFolderAndReadOnlyTargetWithoutRootRights)
{
    if (geteuid() == 0 && !open_to_others(tree.Root()))
        GTEST_SKIP() << "the temporary folder is closed to other users; set TMPDIR to /tmp";
    tree.File("src/secret/hidden.txt");
    tree.File("src/open.txt", "x");
    tree.File("src/locked.zip", std::string(64, 'z'));
    chmod(tree.Path("src/secret").c_str(), 0000);
    chmod(tree.Path("src/locked.zip").c_str(), 0000);
    std::string readOnly = tree.Folder("readonly");
    tree.File("readonly/index.html", "old page");
    chmod(readOnly.c_str(), 0555);

    int status = -1;
    std::string out = RunUnprivileged([&] {
        RecordingHost child;
        child.inputs = host.inputs;
        TSiteGenerator run(&child);
        run.GenerateSite();
        for (const TReadFailure& f : run.LastRun().readFailures)
            printf("unread %s|%s|%d\n", f.path.String(), f.reason.String(), int(f.folder));
        printf("counted %d %d\n", run.LastRun().unreadFolders, run.LastRun().unreadFiles);
        // Then the same tree into a folder nobody may write.
        RecordingHost locked;
        locked.inputs = host.inputs;
        locked.inputs[TRunInput::Target] = readOnly;
        TSiteGenerator lockedRun(&locked);
        lockedRun.GenerateSite();
        const TRunReport& report = lockedRun.LastRun();
        printf("refused %d %s|%s\n", int(report.refusal), report.refusedPath.String(),
               strerror_status(report.refusedStatus));
        printf("written %d %d\n", report.pages, report.pictures);
        return locked.events.back() == "ended" ? 0 : 3;
    }, &status);
    ASSERT_EQ(status, 0) << out;
    // The folder that could not be read is said, with the reason, and counted.
    EXPECT_NE(out.find("unread " + source + "/secret|Permission denied|1\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("unread " + source + "/locked.zip|Permission denied|0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("counted 1 1\n"), std::string::npos) << out;

    // The unreadable folder has its row and an empty page; the file that could not be read
    // keeps its row, without a description.
    EXPECT_NE(Page("index.html").find(">locked.zip</a>"), std::string::npos);
    EXPECT_NE(Page("index.html").find("srcsecret.html"), std::string::npos);
    EXPECT_EQ(Page("srcsecret.html").find("hidden.txt"), std::string::npos);
    EXPECT_NE(Page("srcsecret.html").find("<table border=\"0\">\n</table>"), std::string::npos);

    // A target nobody may write into is refused once, before anything is written.
    EXPECT_NE(out.find("refused 2 " + readOnly + "|Permission denied\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find("written 0 0\n"), std::string::npos) << out;
    // The old page stays whole and no scrap is left behind.
    EXPECT_EQ(ReadFile(readOnly + "/index.html"), "old page");
    EXPECT_EQ(ListFolder(readOnly), std::vector<std::string>{"index.html"});
}

TEST_P(Generation, ARunEndsHoldingNothingOfTheTreeOpen)
{
    // A folder of the tree held open after a run stays on the disk when it is removed, and a
    // process that runs again and again (the watch) would see no removal.
    // Many folders of many files, so the walk catches up with the workers and looks at
    // files itself too.
    for (int i = 0; i < 3000; i++)
        tree.File("src/d" + std::to_string(i % 30) + "/f" + std::to_string(i) + ".txt", "x");
    Run();
    std::vector<std::string> open;
    for (const std::string& fd : ListFolder("/proc/self/fd")) {
        char held[4096];
        ssize_t length = readlink(("/proc/self/fd/" + fd).c_str(), held, sizeof held - 1);
        if (length > 0 && std::string(held, size_t(length)).rfind(tree.Root(), 0) == 0)
            open.push_back(std::string(held, size_t(length)));
    }
    EXPECT_EQ(open, std::vector<std::string>());
}

// Folders held open for the walk and by the workers stay within what the process may open:
// under a limit of 40 descriptors every page and picture is still written and every file read.
TEST_P(Generation, ARunUnderALowDescriptorLimitWritesEverything)
{
    for (int i = 0; i < 2400; i++)
        tree.File("src/d" + std::to_string(i % 60) + "/e" + std::to_string(i % 7) + "/f" +
                      std::to_string(i) + ".txt",
                  "x");
    if (ListFolder("/proc/self/fd").size() > 12)
        GTEST_SKIP() << "too many descriptors open already";
    struct rlimit was {
    };
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    struct rlimit low = was;
    low.rlim_cur = std::min<rlim_t>(40, was.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    Run();
    setrlimit(RLIMIT_NOFILE, &was);
    const TRunReport& report = generator.LastRun();
    EXPECT_TRUE(report.failures.empty()) << report.failures.size() << " not written";
    EXPECT_TRUE(report.readFailures.empty()) << report.readFailures.size() << " not read";
    EXPECT_EQ(report.files, 2400);
    EXPECT_EQ(report.pages, 1 + 60 + 60 * 7);
}

INSTANTIATE_TEST_SUITE_P(Walk, Generation, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& walk) {
                             return walk.param == 0 ? std::string("InTurn")
                                                    : std::string("ReadAhead");
                         });

// ---- The file writer ---------------------------------------------------------------------

namespace {

std::vector<uint8> bytes_of(const std::string& text)
{
    return std::vector<uint8>(text.begin(), text.end());
}

} // namespace

TEST(GenerationThreads, FollowTheProcessorsTheRunMayUse)
{
    // Confined to one processor (as taskset or a container's cpuset does), a run on a machine
    // of many cores starts one looking thread, not one per core: counted in a child, so the
    // confinement stays there.
    TestTree tree;
    for (int i = 0; i < 20; i++)
        tree.File("src/d" + std::to_string(i) + "/f.txt", "x");
    int status = 0;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(0, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0)
            _exit(3);
        struct CountingHost : RecordingHost {
            size_t most = 0;
            void FolderStarted(const char*, const TRunReport&) override
            {
                most = std::max(most, ListFolder("/proc/self/task").size());
            }
        } host;
        host.inputs[TRunInput::Source] = tree.Path("src");
        host.inputs[TRunInput::Target] = tree.Path("out");
        // Threads the process has already (a sanitizer's own) are not the run's.
        size_t before = ListFolder("/proc/self/task").size();
        TSiteGenerator generator(&host);
        generator.GenerateSite();
        // Beside the walk (this thread), one looking thread and the writer's two (pages, and
        // one lane of pictures: two would only meet at the picture folder's lock).
#if defined(__SANITIZE_THREAD__)
        constexpr size_t kSanitizer = 1; // the thread sanitizer starts one more as the run goes
#else
        constexpr size_t kSanitizer = 0;
#endif
        size_t started = host.most > before ? host.most - before : 0;
        _exit(host.most > 0 && started <= 3 + kSanitizer
                  ? 0
                  : 10 + int(std::min<size_t>(started + 1, 100)));
    }
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "threads seen: " << WEXITSTATUS(status) - 10;
}

// Pictures are written by name in the order they came: what each name holds at the end is its
// last picture, whether the earlier ones of the name had the same bytes or not, and every
// picture has its outcome in order, written again or not.
TEST(FileWriter, EachNameKeepsItsLastPicture)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> writes; // name, bytes
        std::vector<std::pair<std::string, std::string>> wanted;
    };
    const std::vector<Case> cases = {
        {"one name, the same bytes thrice", {{"a", "same"}, {"a", "same"}, {"a", "same"}},
         {{"a", "same"}}},
        {"a longer picture, then a shorter one, then the longer again",
         {{"a", "long picture"}, {"a", "short"}, {"a", "long picture"}}, {{"a", "long picture"}}},
        {"two names sharing one picture, then one of them changing",
         {{"a", "shared"}, {"b", "shared"}, {"a", "other"}, {"b", "shared"}},
         {{"a", "other"}, {"b", "shared"}}},
        {"back to the first picture after another",
         {{"a", "first"}, {"a", "second"}, {"a", "first"}}, {{"a", "first"}}},
    };
    for (const Case& c : cases) {
        TestTree tree;
        std::string folder = tree.Path("pic");
        std::vector<std::string> order;
        {
            TFileWriter writer;
            for (const auto& [name, bytes] : c.writes) {
                order.push_back(folder + "/" + name + ".jpg");
                writer.WritePicture(order.back(), folder, bytes_of(bytes));
            }
            writer.Flush();
            std::vector<TFileWriter::Outcome> outcomes = writer.TakeOutcomes();
            ASSERT_EQ(outcomes.size(), order.size()) << c.what;
            // Each name keeps to one lane, so the outcomes of one name come in their order.
            for (const std::string& path : order) {
                auto it = std::find_if(outcomes.begin(), outcomes.end(),
                                       [&](const auto& o) { return o.path == path; });
                ASSERT_NE(it, outcomes.end()) << c.what << ": " << path;
                EXPECT_EQ(it->status, B_OK) << c.what;
                EXPECT_EQ(it->kind, TFileWriter::kPicture) << c.what;
            }
        }
        for (const auto& [name, bytes] : c.wanted)
            EXPECT_EQ(ReadFile(folder + "/" + name + ".jpg"), bytes) << c.what;
        EXPECT_EQ(ListFolder(folder).size(), c.wanted.size()) << c.what;
    }
}

// A picture this run wrote already is written again when its file was removed or changed
// meanwhile, and after a failed write, even with the same bytes as before.
TEST(FileWriter, SamePictureIsWrittenAgainWhenItsFileWasTouched)
{
    TestTree tree;
    std::string folder = tree.Path("pic");
    std::string path = folder + "/a.jpg";
    TFileWriter writer;

    writer.WritePicture(path, folder, bytes_of("picture"));
    writer.Flush();
    ASSERT_EQ(ReadFile(path), "picture");

    // Removed with its folder: both come back.
    int removed = -1;
    RunProgram({"rm", "-rf", folder}, &removed);
    ASSERT_EQ(removed, 0);
    writer.WritePicture(path, folder, bytes_of("picture"));
    writer.Flush();
    EXPECT_EQ(ReadFile(path), "picture");

    // Cut short by somebody else.
    tree.File("pic/a.jpg", "pic");
    writer.WritePicture(path, folder, bytes_of("picture"));
    writer.Flush();
    EXPECT_EQ(ReadFile(path), "picture");

    // A folder in the way makes the write fail; once it is gone the same picture is written.
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    writer.WritePicture(path, folder, bytes_of("picture"));
    writer.Flush();
    ASSERT_EQ(rmdir(path.c_str()), 0);
    writer.WritePicture(path, folder, bytes_of("picture"));
    writer.Flush();
    EXPECT_EQ(ReadFile(path), "picture");

    std::vector<TFileWriter::Outcome> outcomes = writer.TakeOutcomes();
    ASSERT_EQ(outcomes.size(), 5u);
    std::vector<bool> fine;
    for (const auto& outcome : outcomes)
        fine.push_back(outcome.status == B_OK);
    EXPECT_EQ(fine, (std::vector<bool>{true, true, true, false, true}));
}

// Pictures still waiting to be handed over are written by a flush, and by the writer's end.
TEST(FileWriter, PicturesShortOfABatchAreWrittenAllTheSame)
{
    for (bool flush : {true, false}) {
        TestTree tree;
        std::string folder = tree.Path("pic");
        std::vector<std::string> wanted;
        {
            TFileWriter writer;
            for (int i = 0; i < 3; i++) {
                wanted.push_back("p" + std::to_string(i) + ".jpg");
                writer.WritePicture(folder + "/" + wanted.back(), folder,
                                    bytes_of("bytes " + std::to_string(i)));
            }
            writer.WritePage(tree.Path("index.html"), "page");
            if (flush) {
                writer.Flush();
                EXPECT_EQ(writer.TakeOutcomes().size(), 4u);
                EXPECT_EQ(ListFolder(folder), wanted);
            }
        }
        EXPECT_EQ(ListFolder(folder), wanted) << "flush " << flush;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(ReadFile(folder + "/" + wanted[size_t(i)]), "bytes " + std::to_string(i));
        EXPECT_EQ(ReadFile(tree.Path("index.html")), "page");
    }
}

namespace {

ino_t inode_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

} // namespace

// Names that get the same picture share one file; a shared file is never written into, so
// giving one of its names another picture leaves the other names as they were: in this run,
// and in a folder a run made before.
TEST(FileWriter, PicturesAlikeShareOneFileAndNeverChangeEachOther)
{
    TestTree tree;
    std::string folder = tree.Path("pic");
    auto path = [&](const std::string& name) { return folder + "/" + name + ".jpg"; };
    {
        TFileWriter writer;
        // Names that keep to one lane, found by the writer's own rule, so one of them lends
        // its file to the others.
        for (const char* name : {"a", "b", "c", "d", "e", "f"})
            writer.WritePicture(path(name), folder, bytes_of("folder icon"));
        writer.WritePicture(path("g"), folder, bytes_of("page icon"));
        writer.Flush();
        for (const auto& outcome : writer.TakeOutcomes())
            EXPECT_EQ(outcome.status, B_OK) << outcome.path;
    }
    std::map<ino_t, int> sharing;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        EXPECT_EQ(ReadFile(path(name)), "folder icon") << name;
        sharing[inode_of(path(name))]++;
    }
    // Two writer lanes at most, each with a file of its own for the picture.
    EXPECT_LE(sharing.size(), 2u);
    EXPECT_EQ(sharing.count(inode_of(path("g"))), 0u);

    // A later run gives some of the names other pictures, shorter and longer.
    {
        TFileWriter writer;
        writer.WritePicture(path("a"), folder, bytes_of("short"));
        writer.WritePicture(path("b"), folder, bytes_of("a much longer picture"));
        writer.WritePicture(path("c"), folder, bytes_of("folder icon"));
        writer.Flush();
        for (const auto& outcome : writer.TakeOutcomes())
            EXPECT_EQ(outcome.status, B_OK) << outcome.path;
    }
    EXPECT_EQ(ReadFile(path("a")), "short");
    EXPECT_EQ(ReadFile(path("b")), "a much longer picture");
    for (const char* name : {"c", "d", "e", "f"})
        EXPECT_EQ(ReadFile(path(name)), "folder icon") << name;
    EXPECT_EQ(ReadFile(path("g")), "page icon");
    for (const std::string& name : ListFolder(folder))
        EXPECT_EQ(name.find(".murvatek-"), std::string::npos) << "left behind: " << name;
}

// A name that lent its file and was then removed or cut short by somebody else lends it no
// more: the next name alike gets the picture written whole.
TEST(FileWriter, ALenderTouchedMeanwhileIsNotLinked)
{
    TestTree tree;
    std::string folder = tree.Path("pic");
    TFileWriter writer;
    std::vector<std::string> names;
    for (int i = 0; i < 40; i++)
        names.push_back(folder + "/n" + std::to_string(i) + ".jpg");
    writer.WritePicture(names[0], folder, bytes_of("picture"));
    writer.WritePicture(names[1], folder, bytes_of("picture"));
    writer.Flush();
    // Every name written so far is cut short, whichever of them lends its file.
    for (int i = 0; i < 2; i++)
        tree.File("pic/n" + std::to_string(i) + ".jpg", "cut");
    for (size_t i = 2; i < names.size(); i++)
        writer.WritePicture(names[i], folder, bytes_of("picture"));
    writer.Flush();
    for (size_t i = 2; i < names.size(); i++)
        EXPECT_EQ(ReadFile(names[i]), "picture") << names[i];
    for (const auto& outcome : writer.TakeOutcomes())
        EXPECT_EQ(outcome.status, B_OK) << outcome.path;
}
