// The storage layer: listings, entries, paths and files written whole.
#include "platform/storage/BAtomicFile.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

std::vector<std::string> listing(BDirectory& dir, bool traverse)
{
    std::vector<std::string> paths;
    BEntry entry;
    while (dir.GetNextEntry(&entry, traverse) == B_OK) {
        BPath path(&entry);
        paths.push_back(path.Path());
    }
    return paths;
}

} // namespace

TEST(Storage, ListingIsSortedByBytesAndRestartsOnSetTo)
{
    TestTree tree;
    for (const char* name : {"b", "B", "a", ".hidden", "é", "a b"})
        tree.File(std::string("d/") + name);
    BDirectory dir(tree.Path("d").c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    std::vector<std::string> expected;
    for (const char* name : {".hidden", "B", "a", "a b", "b", "é"})
        expected.push_back(tree.Path(std::string("d/") + name));
    EXPECT_EQ(listing(dir, true), expected);
    BEntry end;
    EXPECT_EQ(dir.GetNextEntry(&end), B_ENTRY_NOT_FOUND);

    tree.File("d/c");
    dir.SetTo(tree.Path("d").c_str());
    EXPECT_EQ(listing(dir, true).size(), expected.size() + 1);
}

TEST(Storage, TraversedEntriesNameWhatTheLinkLeadsTo)
{
    TestTree tree;
    tree.File("real/file.txt", "abc");
    tree.Link("d/to-file", tree.Path("real/file.txt"));
    tree.Link("d/to-folder", "../real");
    tree.Link("d/nowhere", tree.Path("missing"));
    BDirectory dir(tree.Path("d").c_str());

    EXPECT_EQ(listing(dir, true),
              (std::vector<std::string>{tree.Path("d/nowhere"), tree.Path("real/file.txt"),
                                        tree.Path("real")}));
    dir.Rewind();
    BEntry entry;
    ASSERT_EQ(dir.GetNextEntry(&entry, true), B_OK);
    // A link that leads nowhere stays the link: it exists, but is neither file nor folder.
    EXPECT_TRUE(entry.Exists());
    EXPECT_FALSE(entry.IsFile());
    EXPECT_FALSE(entry.IsDirectory());

    // A folder reached through a link lists what it leads to.
    BDirectory through(tree.Path("d/to-folder").c_str());
    EXPECT_EQ(listing(through, false), std::vector<std::string>{tree.Path("real/file.txt")});
}

// Links that name something in their own folder, the common case, and the ones that only look
// like it: each leads where the system would take it, and says what it leads to.
TEST(Storage, LinksToSiblingsNameTheirTarget)
{
    TestTree tree;
    tree.File("d/file.txt", "abc");
    tree.Folder("d/sub");
    tree.Link("d/l-file", "file.txt");
    tree.Link("d/l-sub", "sub");
    tree.Link("d/l-chain", "l-file");
    tree.Link("d/l-chain-sub", "l-sub");
    tree.Link("d/l-gone", "missing");
    tree.Link("d/l-dot", ".");
    tree.Link("d/l-dotdot", "..");
    tree.Link("d/l-self", "l-self");

    struct Case {
        const char* name;
        std::string leadsTo;
        bool file;
        bool folder;
    };
    const std::vector<Case> cases = {
        {"l-chain", tree.Path("d/file.txt"), true, false},
        {"l-chain-sub", tree.Path("d/sub"), false, true},
        {"l-dot", tree.Path("d"), false, true},
        {"l-dotdot", tree.Path(""), false, true},
        {"l-file", tree.Path("d/file.txt"), true, false},
        {"l-gone", tree.Path("d/l-gone"), false, false},
        {"l-self", tree.Path("d/l-self"), false, false},
        {"l-sub", tree.Path("d/sub"), false, true},
    };
    BDirectory dir(tree.Path("d").c_str());
    ASSERT_EQ(dir.InitCheck(), B_OK);
    // The listing is in byte order: the file first, then the links as above, then the folder.
    BEntry entry;
    ASSERT_EQ(dir.GetNextEntry(&entry, true), B_OK);
    ASSERT_EQ(std::string(BPath(&entry).Path()), tree.Path("d/file.txt"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(dir.GetNextEntry(&entry, true), B_OK);
        BPath path(&entry);
        EXPECT_EQ(std::string(path.Path()), BPath(c.leadsTo.c_str()).Path());
        EXPECT_EQ(entry.IsFile(), c.file);
        EXPECT_EQ(entry.IsDirectory(), c.folder);
        // A folder opened from the entry lists below the path it names.
        if (c.folder) {
            BDirectory inner(&entry);
            ASSERT_EQ(inner.InitCheck(), B_OK);
            BEntry self;
            ASSERT_EQ(inner.GetEntry(&self), B_OK);
            EXPECT_EQ(std::string(BPath(&self).Path()), BPath(c.leadsTo.c_str()).Path());
        }
    }
}

TEST(Storage, UnreadableOrMissingFoldersListNothing)
{
    TestTree tree;
    BDirectory missing(tree.Path("none").c_str());
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
    BEntry entry;
    EXPECT_NE(missing.GetNextEntry(&entry), B_OK);

    BDirectory file(tree.File("plain").c_str());
    EXPECT_EQ(file.InitCheck(), B_NOT_A_DIRECTORY);
    EXPECT_EQ(file.CountEntries(), 0);
}

TEST(Storage, PathsTakeApartIntoLeafAndParent)
{
    struct Case {
        const char* path;
        const char* normalized;
        const char* leaf;
        const char* parent;
    };
    const Case cases[] = {
        {"/boot/home/Murv", "/boot/home/Murv", "Murv", "/boot/home"},
        {"/boot//home/./Murv/", "/boot/home/Murv", "Murv", "/boot/home"},
        {"/top", "/top", "top", "/"},
        {"/", "/", "", nullptr},
    };
    for (const Case& c : cases) {
        BPath path(c.path);
        EXPECT_STREQ(path.Path(), c.normalized);
        EXPECT_STREQ(path.Leaf(), c.leaf);
        BPath parent;
        if (c.parent) {
            ASSERT_EQ(path.GetParent(&parent), B_OK);
            EXPECT_STREQ(parent.Path(), c.parent);
        } else {
            EXPECT_NE(path.GetParent(&parent), B_OK);
        }
    }
    EXPECT_EQ(BPath().Path(), nullptr);
}

TEST(Storage, FoldersAreMadeOneLevelAtATime)
{
    TestTree tree;
    BDirectory creator;
    EXPECT_EQ(creator.CreateDirectory(tree.Path("one").c_str(), nullptr), B_OK);
    EXPECT_EQ(creator.CreateDirectory(tree.Path("one").c_str(), nullptr), B_FILE_EXISTS);
    EXPECT_EQ(creator.CreateDirectory(tree.Path("x/y").c_str(), nullptr), B_ENTRY_NOT_FOUND);
    EXPECT_TRUE(BEntry(tree.Path("one").c_str()).IsDirectory());
}

TEST(Storage, AtomicFilesReplaceWholeOrLeaveNoTrace)
{
    TestTree tree;
    std::string page = tree.File("site/page.html", "old");
    {
        BAtomicFile file(page.c_str());
        ASSERT_EQ(file.Write("new", 3), B_OK);
        // Not committed: the old file stays and the scrap goes.
    }
    EXPECT_EQ(ReadFile(page), "old");
    EXPECT_EQ(ListFolder(tree.Path("site")), std::vector<std::string>{"page.html"});

    BAtomicFile file(page.c_str());
    ASSERT_EQ(file.Write("new page", 8), B_OK);
    ASSERT_EQ(file.Commit(), B_OK);
    EXPECT_EQ(ReadFile(page), "new page");
    mode_t mask = umask(0);
    umask(mask);
    struct stat st;
    ASSERT_EQ(stat(page.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    EXPECT_EQ(BAtomicFile(tree.Path("missing/page.html").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
    std::string longName = tree.Path("site/" + std::string(300, 'n') + ".html");
    EXPECT_EQ(BAtomicFile(longName.c_str()).InitCheck(), B_NAME_TOO_LONG);
}

TEST(Storage, UserFoldersFollowTheEnvironment)
{
    const char* savedHome = std::getenv("HOME");
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    std::string home = savedHome ? savedHome : "";
    std::string config = savedConfig ? savedConfig : "";

    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    BPath path;
    ASSERT_EQ(find_directory(B_USER_DIRECTORY, &path), B_OK);
    EXPECT_STREQ(path.Path(), "/home/someone");
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_STREQ(path.Path(), "/elsewhere/config");
    // A relative value is ignored, as the base directory rules say.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_STREQ(path.Path(), "/home/someone/.config");

    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    savedConfig ? setenv("XDG_CONFIG_HOME", config.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}
