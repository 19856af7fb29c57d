// The storage layer: listings, entries, paths and files written whole.
#include "platform/storage/BAtomicFile.h"
#include "platform/storage/BDirectory.h"
#include "platform/storage/BEntry.h"
#include "platform/storage/BFile.h"
#include "platform/storage/BNode.h"
#include "platform/storage/BNodeInfo.h"
#include "platform/storage/BPath.h"
#include "platform/storage/FindDirectory.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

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

// Files written whole, through an unnamed temporary file (the usual way) and through a named
// one (file systems without unnamed files): both must end alike.
class AtomicFiles : public ::testing::TestWithParam<bool> {
protected:
    static mode_t CreatedMode()
    {
        mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }

    // The file's type attribute, "-" when it has none.
    static std::string TypeOf(const std::string& path)
    {
        char type[64] = {};
        ssize_t length = lgetxattr(path.c_str(), "user.mime_type", type, sizeof(type) - 1);
        return length < 0 ? "-" : std::string(type, size_t(length));
    }

    // Whether the folder's file system makes unnamed files, so the unnamed way is the one taken.
    static bool MakesUnnamedFiles(const std::string& folder)
    {
        int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0)
            close(fd);
        return fd >= 0;
    }
};

TEST_P(AtomicFiles, NewAndReplacedFilesAppearWholeWithTheirType)
{
    TestTree tree;
    std::string folder = tree.Folder("site");
    tree.File("site/other.html", "other");
    std::string page = tree.Path("site/page.html");
    // What the name is before: nothing, a file, a link to another file, a link to nowhere,
    // another name of another file.
    enum Before { kNone, kFile, kLinkToFile, kDanglingLink, kSharedFile };
    for (Before before : {kNone, kFile, kLinkToFile, kDanglingLink, kSharedFile}) {
        SCOPED_TRACE(int(before));
        unlink(page.c_str());
        if (before == kFile) {
            tree.File("site/page.html", "the old page, longer than the new one");
            ASSERT_EQ(lsetxattr(page.c_str(), "user.mime_type", "text/plain", 10, 0), 0);
        } else if (before == kLinkToFile) {
            tree.Link("site/page.html", "other.html");
        } else if (before == kDanglingLink) {
            tree.Link("site/page.html", "missing.html");
        } else if (before == kSharedFile) {
            ASSERT_EQ(link(tree.Path("site/other.html").c_str(), page.c_str()), 0);
        }
        std::vector<std::string> names = ListFolder(folder);

        BAtomicFile file(page.c_str(), GetParam());
        ASSERT_EQ(file.InitCheck(), B_OK);
        ASSERT_EQ(file.Write("new ", 4), B_OK);
        ASSERT_EQ(file.Write("page", 4), B_OK);
        ASSERT_EQ(file.WriteAttr("mime_type", "text/html", 9), B_OK);
        // Until it is committed, an unnamed file is nowhere to be seen; a named one is.
        std::vector<std::string> writing = ListFolder(folder);
        if (GetParam() && MakesUnnamedFiles(folder)) {
            EXPECT_EQ(writing, names);
        } else {
            ASSERT_EQ(writing.size(), names.size() + 1);
            EXPECT_EQ(writing.front().rfind(".murvatek-", 0), 0u) << writing.front();
        }
        ASSERT_EQ(file.Commit(), B_OK);
        EXPECT_EQ(file.Commit(), B_NO_INIT);
        EXPECT_EQ(file.Write("more", 4), B_NO_INIT);

        EXPECT_EQ(ReadFile(page), "new page");
        struct stat st;
        ASSERT_EQ(lstat(page.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, CreatedMode());
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(TypeOf(page), "text/html");
        // What a replaced link led to, or the file the name shared, is untouched, and no scrap
        // is left.
        EXPECT_EQ(ReadFile(tree.Path("site/other.html")), "other");
        ASSERT_EQ(lstat(tree.Path("site/other.html").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(ListFolder(folder),
                  (std::vector<std::string>{"other.html", "page.html"}));
    }
}

TEST_P(AtomicFiles, UnfinishedFilesLeaveTheFolderAsItWas)
{
    TestTree tree;
    std::string folder = tree.Folder("site");
    std::string page = tree.File("site/page.html", "old");
    tree.File("site/taken/index.html", "inside");
    const std::vector<std::string> names = {"page.html", "taken"};
    auto unchanged = [&] {
        EXPECT_EQ(ListFolder(folder), names);
        EXPECT_EQ(ReadFile(page), "old");
        EXPECT_EQ(TypeOf(page), "-");
        EXPECT_EQ(ReadFile(tree.Path("site/taken/index.html")), "inside");
    };

    {
        // Not committed: the old file stays and the scrap goes.
        BAtomicFile file(page.c_str(), GetParam());
        ASSERT_EQ(file.Write("new", 3), B_OK);
        ASSERT_EQ(file.WriteAttr("mime_type", "text/html", 9), B_OK);
    }
    unchanged();

    // The name is a folder with something in it: nothing can take its place.
    BAtomicFile overFolder(tree.Path("site/taken").c_str(), GetParam());
    ASSERT_EQ(overFolder.Write("page", 4), B_OK);
    EXPECT_EQ(overFolder.Commit(), B_IS_A_DIRECTORY);
    EXPECT_EQ(overFolder.Commit(), B_IS_A_DIRECTORY);
    unchanged();

    // Writing fails halfway (here at a file size limit, as a full disk would).
    int status = -1;
    bool unnamed = GetParam();
    std::string out = RunUnprivileged([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {4, 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        BAtomicFile file(page.c_str(), unnamed);
        if (file.InitCheck() != B_OK)
            return 2;
        status_t written = file.Write("new page", 8);
        status_t committed = file.Commit();
        printf("%d %d\n", int(written), int(committed));
        return written == B_FROM_POSIX_ERROR(EFBIG) && committed == written ? 0 : 3;
    }, &status);
    EXPECT_EQ(status, 0) << out;
    unchanged();
}

TEST_P(AtomicFiles, RefusedDestinationsSayWhy)
{
    TestTree tree;
    std::string folder = tree.Folder("site");
    tree.File("site/plain", "x");
    struct Case {
        const char* path;
        status_t status;
    };
    const std::string longName = tree.Path("site/" + std::string(300, 'n') + ".html");
    const std::string missing = tree.Path("missing/page.html");
    const std::string folderName = tree.Path("site/");
    const std::string underFile = tree.Path("site/plain/page.html");
    const std::vector<Case> cases = {
        {nullptr, B_BAD_VALUE},
        {"", B_BAD_VALUE},
        {folderName.c_str(), B_IS_A_DIRECTORY},
        {longName.c_str(), B_NAME_TOO_LONG},
        {missing.c_str(), B_ENTRY_NOT_FOUND},
        {underFile.c_str(), B_NOT_A_DIRECTORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        BAtomicFile file(c.path, GetParam());
        EXPECT_EQ(file.InitCheck(), c.status);
        EXPECT_EQ(file.Write("x", 1), c.status);
        EXPECT_EQ(file.WriteAttr("mime_type", "text/html", 9), c.status);
        EXPECT_EQ(file.Commit(), c.status);
    }
    EXPECT_EQ(ListFolder(folder), std::vector<std::string>{"plain"});

    // A folder its writer may not write in; root may write anywhere, so the writer is not root.
    tree.File("site/locked/page.html", "old");
    std::string locked = tree.Path("site/locked");
    chmod(locked.c_str(), 0555);
    int status = -1;
    bool unnamed = GetParam();
    std::string out = RunUnprivileged([&] {
        BAtomicFile file((locked + "/page.html").c_str(), unnamed);
        printf("%d\n", int(file.InitCheck()));
        return file.InitCheck() == B_PERMISSION_DENIED ? 0 : 3;
    }, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(ReadFile(locked + "/page.html"), "old");
    EXPECT_EQ(ListFolder(locked), std::vector<std::string>{"page.html"});
}

INSTANTIATE_TEST_SUITE_P(Temporary, AtomicFiles, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& unnamed) {
                             return unnamed.param ? std::string("Unnamed") : std::string("Named");
                         });

namespace {

struct stat lstat_of(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

} // namespace

// A name given another's file ends as that very file whatever it was before, what a link at it
// led to is untouched, and no temporary name is left behind: also when the two names were one
// file already, where renaming a temporary name over the other does nothing at all.
TEST(Storage, LinkingAFileOverANameLeavesNoTemporaryName)
{
    enum Before { kFree, kOtherFile, kSameFile, kItself, kLinkOutside, kSharedWithOutside };
    for (Before before : {kFree, kOtherFile, kSameFile, kItself, kLinkOutside, kSharedWithOutside}) {
        SCOPED_TRACE(int(before));
        TestTree tree;
        const std::string outsideBytes(4000, 'o');
        std::string outside = tree.File("outside.txt", outsideBytes);
        std::string source = tree.File("pic/source.jpg", "picture");
        std::string dest = before == kItself ? source : tree.Path("pic/a.jpg");
        if (before == kOtherFile) {
            tree.File("pic/a.jpg", "an older, longer picture");
        } else if (before == kSameFile) {
            ASSERT_EQ(link(source.c_str(), dest.c_str()), 0);
        } else if (before == kLinkOutside) {
            tree.Link("pic/a.jpg", outside);
        } else if (before == kSharedWithOutside) {
            ASSERT_EQ(link(outside.c_str(), dest.c_str()), 0);
        }

        EXPECT_EQ(link_file_over(source.c_str(), dest.c_str()), B_OK);
        struct stat got = lstat_of(dest);
        struct stat from = lstat_of(source);
        EXPECT_TRUE(S_ISREG(got.st_mode));
        EXPECT_EQ(got.st_ino, from.st_ino);
        EXPECT_EQ(ReadFile(dest), "picture");
        EXPECT_EQ(ReadFile(outside), outsideBytes);
        EXPECT_EQ(lstat_of(outside).st_nlink, 1u);
        std::vector<std::string> wanted = {"a.jpg", "source.jpg"};
        if (before == kItself)
            wanted = {"source.jpg"};
        EXPECT_EQ(ListFolder(tree.Path("pic")), wanted);
    }
}

TEST(Storage, LinkingAFileOverANameThatCannotTakeItSaysWhy)
{
    TestTree tree;
    std::string source = tree.File("pic/source.jpg", "picture");
    tree.File("pic/taken/inside.txt", "inside");
    struct Case {
        std::string source;
        std::string path;
        status_t status;
    };
    const std::vector<Case> cases = {
        {tree.Path("pic/missing.jpg"), tree.Path("pic/a.jpg"), B_ENTRY_NOT_FOUND},
        {source, tree.Path("pic/taken"), B_IS_A_DIRECTORY},
        {source, tree.Path("nowhere/a.jpg"), B_ENTRY_NOT_FOUND},
        {"", tree.Path("pic/a.jpg"), B_BAD_VALUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " -> " + c.path);
        EXPECT_EQ(link_file_over(c.source.c_str(), c.path.c_str()), c.status);
        EXPECT_EQ(ListFolder(tree.Path("pic")), (std::vector<std::string>{"source.jpg", "taken"}));
        EXPECT_EQ(lstat_of(source).st_nlink, 1u);
    }
}

TEST(Storage, TemporaryNamesAreKnownByTheirForm)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {".murvatek-AbC123", true},
        {".murvatek-zzzzzz", true},
        {".murvatek-000000", true},
        {".murvatek-lock", false},
        {".murvatek-manifest", false},
        {".murvatek-AbC12", false},
        {".murvatek-AbC1234", false},
        {".murvatek-AbC_12", false},
        {".murvatek-Ab\xc3\xa9" "12", false},
        {"murvatek-AbC123", false},
        {"x.murvatek-AbC123", false},
        {"", false},
    };
    for (const auto& [name, ours] : cases)
        EXPECT_EQ(is_atomic_temporary_name(name), ours) << name;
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

// A node set by its folder's descriptor reads the type attribute relative to the folder, or
// through the descriptor its caller holds open: the answer is the one a node set by path gives,
// with the attribute set or not, and through a link to the file.
TEST(Storage, TypeReadByFolderIsTheTypeReadByPath)
{
    TestTree tree;
    std::string typed = tree.File("typed.bin", "x");
    std::string plain = tree.File("plain.bin", "x");
    tree.Link("link", "typed.bin");
    if (setxattr(typed.c_str(), "user.mime_type", "image/jpeg", 10, 0) != 0)
        GTEST_SKIP() << "no extended attributes on this file system";
    int folder = open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    struct Case {
        const char* name;
        const std::string& path; // what a node set by path names
        status_t status;
        const char* type;
    };
    const Case cases[] = {
        {"typed.bin", typed, B_OK, "image/jpeg"},
        {"plain.bin", plain, B_ENTRY_NOT_FOUND, ""},
        {"link", typed, B_OK, "image/jpeg"},
    };
    for (const Case& c : cases) {
        BNode byPath(c.path.c_str());
        char expected[B_MIME_TYPE_LENGTH] = "";
        ASSERT_EQ(BNodeInfo(&byPath).GetType(expected), c.status) << c.name;
        EXPECT_STREQ(expected, c.status == B_OK ? c.type : "") << c.name;
        struct stat st;
        ASSERT_EQ(fstatat(folder, c.name, &st, 0), 0);
        int open_fd = openat(folder, c.name, O_RDONLY | O_CLOEXEC);
        ASSERT_GE(open_fd, 0);
        for (int fd : {-1, open_fd}) {
            BNode node;
            ASSERT_EQ(node.SetTo(folder, c.name, c.path.c_str(), st, fd), B_OK);
            char type[B_MIME_TYPE_LENGTH] = "";
            EXPECT_EQ(BNodeInfo(&node).GetType(type), c.status) << c.name << ", fd " << fd;
            EXPECT_STREQ(type, expected) << c.name << ", fd " << fd;
            struct stat again;
            ASSERT_EQ(node.GetStat(&again), B_OK);
            EXPECT_EQ(again.st_ino, st.st_ino) << c.name;
        }
        close(open_fd);
    }
    close(folder);
}
