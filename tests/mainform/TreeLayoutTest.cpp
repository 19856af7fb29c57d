// Runs in the tree layout: an index page at each folder's own place in the target, pictures in
// one folder of ours, every link relative, and nothing of the user's replaced or written through.
#include "mainform/TSiteGenerator.h"
#include "tests/TestTree.h"
#include "tests/mainform/PageLinks.h"
#include "tests/mainform/RecordingHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>

namespace {

// The pages (".html") anywhere below `folder`, by their path from it.
std::vector<std::string> pages_below(const std::string& folder)
{
    std::vector<std::string> pages;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string path = entry.path().string();
        if (entry.is_regular_file() && path.size() > 5 && path.substr(path.size() - 5) == ".html")
            pages.push_back(path.substr(folder.size() + 1));
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Every link of every page below `folder` leads, from the page's own folder, to a file that
// exists: what a static web server serving the folder would find. How many were checked.
int expect_links_resolve(const std::string& folder)
{
    int checked = 0;
    for (const std::string& page : pages_below(folder)) {
        std::string full = folder + "/" + page;
        std::string base = full.substr(0, full.rfind('/'));
        for (const std::string& link : links_of(ReadFile(full))) {
            std::string path = decode_link(link);
            if (path[0] != '/')
                path = base + "/" + path;
            EXPECT_TRUE(FileExists(path)) << page << ": " << link << " -> " << path;
            checked++;
        }
    }
    return checked;
}

struct stat stat_of(const std::string& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

class TreeLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        o1 = 1, o2 = 0, o3 = 0;
        kikon = true, tikon = true, mini = true;
        source = tree.Folder("src");
        host.inputs[TRunInput::Source] = source;
        generator.SetLayout(TPageLayout::Tree);
        generator.SetReadAheadWorkers(0);
    }
    void Run(const std::string& target)
    {
        host.inputs[TRunInput::Target] = target;
        generator.GenerateSite();
    }

    TestTree tree;
    RecordingHost host;
    TSiteGenerator generator{&host};
    std::string source;
};

} // namespace

TEST_F(TreeLayout, EachFolderHasItsIndexAtItsPlaceAndEveryLinkResolves)
{
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        TPageStyle style;
    };
    const Case cases[] = {
        {"classic, a target of its own", "src1", "site", TPageStyle::Classic},
        {"modern, a target of its own", "src2", "modern", TPageStyle::Modern},
        {"classic, the source itself", "src3", "src3", TPageStyle::Classic},
        {"modern, below the source", "src4", "src4/public", TPageStyle::Modern},
    };
    for (const Case& c : cases) {
        tree.File(c.source + "/Rock/Old Songs/song one.mp3", "la");
        tree.File(c.source + "/Rock/b & c.txt", "b");
        tree.File(c.source + "/top 100%.txt", "t");
        tree.Folder(c.source + "/Jazz");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = tree.Path(c.target);
        host.inputs[TRunInput::Source] = tree.Path(c.source);
        generator.SetPageStyle(c.style);
        generator.SetJson(c.style == TPageStyle::Modern);
        Run(target);
        const TRunReport& first = generator.LastRun();
        EXPECT_TRUE(first.failures.empty());
        EXPECT_EQ(first.refusal, TRunRefusal::None);
        std::vector<std::string> wanted = {"Jazz/index.html", "Rock/Old Songs/index.html",
                                           "Rock/index.html", "index.html"};
        EXPECT_EQ(pages_below(target), wanted);
        EXPECT_FALSE(ListFolder(target + "/murvatek-pic").empty());
        EXPECT_FALSE(FileExists(target + "/pic"));
        EXPECT_GT(expect_links_resolve(target), 10);
        EXPECT_EQ(FileExists(target + "/Rock/Old Songs/index.json"),
                  c.style == TPageStyle::Modern);

        // Rows lead down by the folders' names and up by "..", and no page lists the site.
        std::string rock = ReadFile(target + "/Rock/index.html");
        EXPECT_NE(rock.find("href=\"Old%20Songs/index.html\""), std::string::npos);
        EXPECT_NE(rock.find("src=\"../murvatek-pic/"), std::string::npos);
        if (c.style == TPageStyle::Modern) {
            EXPECT_NE(rock.find("href=\"../index.html\""), std::string::npos);
        }
        for (const std::string& page : wanted) {
            std::string text = ReadFile(target + "/" + page);
            for (const char* own : {">index.html<", ">murvatek-pic<", ">index.json<", ">public<",
                                    ">.murvatek-manifest<"})
                EXPECT_EQ(text.find(own), std::string::npos) << page << " lists " << own;
        }

        // Once more over the unchanged tree: nothing is written.
        struct stat before = stat_of(target + "/Rock/Old Songs/index.html");
        Run(target);
        const TRunReport& again = generator.LastRun();
        EXPECT_EQ(again.pages, first.pages);
        EXPECT_EQ(again.pagesWritten, 0);
        EXPECT_EQ(again.picturesWritten, 0);
        EXPECT_EQ(stat_of(target + "/Rock/Old Songs/index.html").st_ino, before.st_ino);
        EXPECT_EQ(pages_below(target), wanted);
    }
    // The target below the source is not walked: it holds the site, not the user's files.
    EXPECT_FALSE(FileExists(tree.Path("src4/public/public")));
}

TEST_F(TreeLayout, AUsersIndexFileIsNeverReplaced)
{
    tree.File("src/Rock/index.html", "my own page");
    tree.File("src/Rock/song.mp3", "la");
    tree.File("src/Pop/hit.mp3", "la");
    for (int run = 0; run < 2; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        Run(source);
        EXPECT_EQ(ReadFile(source + "/Rock/index.html"), "my own page");
        ASSERT_EQ(generator.LastRun().kept.size(), 1u);
        EXPECT_EQ(std::string(generator.LastRun().kept[0].String()), source + "/Rock/index.html");
        EXPECT_TRUE(generator.LastRun().failures.empty());
        // The other folders have their pages; the root's row leads to the user's own.
        EXPECT_NE(ReadFile(source + "/Pop/index.html").find(">hit.mp3</a>"), std::string::npos);
        EXPECT_NE(ReadFile(source + "/index.html").find("href=\"Rock/index.html\""),
                  std::string::npos);
    }
}

TEST_F(TreeLayout, APictureFolderOfTheUsersStopsTheRun)
{
    tree.File("src/a.txt", "a");
    std::string target = tree.Path("site");
    tree.File("site/murvatek-pic/holiday.jpg", "mine");
    Run(target);
    EXPECT_EQ(generator.LastRun().refusal, TRunRefusal::Target);
    EXPECT_EQ(std::string(generator.LastRun().refusedPath.String()), target + "/murvatek-pic");
    EXPECT_FALSE(FileExists(target + "/index.html"));
    EXPECT_EQ(ListFolder(target + "/murvatek-pic"), std::vector<std::string>{"holiday.jpg"});

    // An empty one is taken as it is.
    std::filesystem::remove(target + "/murvatek-pic/holiday.jpg");
    Run(target);
    EXPECT_EQ(generator.LastRun().refusal, TRunRefusal::None);
    EXPECT_TRUE(FileExists(target + "/index.html"));
}

TEST_F(TreeLayout, NoPageIsWrittenThroughALink)
{
    tree.File("src/Rock/song.mp3", "la");
    tree.File("elsewhere/far.txt", "far");
    tree.Link("src/Away", tree.Path("elsewhere"));
    // The site in the source: the link's place in the target is the link itself.
    Run(source);
    EXPECT_FALSE(FileExists(tree.Path("elsewhere/index.html")));
    EXPECT_EQ(generator.LastRun().skipped.size(), 1u);
    EXPECT_NE(ReadFile(source + "/index.html").find("href=\"Away/index.html\""),
              std::string::npos);
    EXPECT_TRUE(FileExists(source + "/Rock/index.html"));

    // A separate target: the link's folder gets a page at its place, a real folder of ours.
    std::string target = tree.Path("site");
    Run(target);
    EXPECT_TRUE(generator.LastRun().failures.empty());
    EXPECT_TRUE(S_ISDIR(stat_of(target + "/Away").st_mode));
    EXPECT_NE(ReadFile(target + "/Away/index.html").find(">far.txt</a>"), std::string::npos);
    EXPECT_EQ(expect_links_resolve(target) > 0, true);

    // A link planted in the target where a page's folder goes is not followed.
    std::filesystem::remove_all(target + "/Rock");
    tree.Folder("planted");
    tree.Link("site/Rock", tree.Path("planted"));
    Run(target);
    EXPECT_TRUE(ListFolder(tree.Path("planted")).empty());
    ASSERT_EQ(generator.LastRun().failures.size(), 1u);
    EXPECT_EQ(std::string(generator.LastRun().failures[0].path.String()),
              target + "/Rock/index.html");
}

TEST_F(TreeLayout, PruneRemovesThePagesOfFoldersGone)
{
    tree.File("src/Keep/a.txt", "a");
    tree.File("src/Gone/b.txt", "b");
    std::string target = tree.Path("site");
    Run(target);
    ASSERT_TRUE(FileExists(target + "/Gone/index.html"));
    std::filesystem::remove_all(source + "/Gone");
    Run(target);
    EXPECT_TRUE(FileExists(target + "/Gone/index.html"));
    // The page, the folder's picture and its file's.
    EXPECT_EQ(generator.LastRun().stale, 3);
    generator.SetPrune(true);
    Run(target);
    EXPECT_FALSE(FileExists(target + "/Gone"));
    EXPECT_TRUE(FileExists(target + "/Keep/index.html"));
    EXPECT_EQ(generator.LastRun().pruned, 3);

    // A site inside its tree leaves the user's folders where they are, empty or not.
    tree.Folder("src/Empty");
    Run(source);
    ASSERT_TRUE(FileExists(source + "/Empty/index.html"));
    generator.SetExclusions([] {
        TExclusions exclusions;
        exclusions.Add("Empty/");
        return exclusions;
    }());
    Run(source);
    EXPECT_FALSE(FileExists(source + "/Empty/index.html"));
    EXPECT_TRUE(FileExists(source + "/Empty"));
}
