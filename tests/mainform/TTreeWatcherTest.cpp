// The tree watcher on real folders: what it sees, which folders it names, what it leaves out,
// and how it follows folders that come, go and move.
#include "mainform/TTreeWatcher.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A bound against a hang, not a measure: events come in well under a millisecond.
constexpr auto kPatience = std::chrono::seconds(20);

// Resolves symbolic links, so that the paths a test builds from its root and the ones it compares
// are spelled alike. A path that cannot be resolved, such as one that does not exist, comes back
// as given.
std::string real(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// Waits until the watcher has seen `folder` change, and returns everything it saw by then.
TTreeChanges wait_for(TTreeWatcher& watcher, const std::string& folder)
{
    TTreeChanges all;
    auto deadline = Clock::now() + kPatience;
    // Events of one action may arrive in several batches, so batches are merged until one names
    // the folder. Anything arriving after that batch is left for the next call. At the deadline
    // the loop just ends with what was gathered, and the caller's own expectations have to notice.
    while (Clock::now() < deadline && all.folders.count(folder) == 0) {
        watcher.WaitUntil(deadline);
        TTreeChanges got = watcher.TakeChanges();
        all.changes += got.changes;
        all.folders.insert(got.folders.begin(), got.folders.end());
        all.overflowed |= got.overflowed;
        all.rootGone |= got.rootGone;
    }
    return all;
}

// Creates the file or truncates an existing one, so it serves both for adding and for changing.
// ASSERT_NE needs a function returning void, and it leaves only this helper, not the calling test.
void write_file(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

} // namespace

TEST(TreeWatcher, EachKindOfChangeNamesItsFolder)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& root)> change;
        const char* folder; // below the root; "" for the root
        int32 changes = 1;  // paths changed
    };
    const Case cases[] = {
        {"a file added", [](const std::string& r) { write_file(r + "/new.txt", "x"); }, ""},
        {"a file changed",
         [](const std::string& r) { write_file(r + "/Rock/a.txt", "longer now"); }, "/Rock"},
        {"a file removed", [](const std::string& r) { unlink((r + "/Rock/a.txt").c_str()); },
         "/Rock"},
        {"a file renamed",
         [](const std::string& r) {
             // Both names count as changed paths, a.txt going and b.txt coming, hence 2 changes in
             // a single folder.
             rename((r + "/Rock/a.txt").c_str(), (r + "/Rock/b.txt").c_str());
         },
         "/Rock", 2},
        {"a file's rights changed",
         [](const std::string& r) { chmod((r + "/Rock/Old/deep.txt").c_str(), 0600); },
         "/Rock/Old"},
        // Seen by its own watch and by the folder's above: one change, of the folder above.
        {"a folder's own time changed",
         [](const std::string& r) { utimensat(AT_FDCWD, (r + "/Rock").c_str(), nullptr, 0); },
         ""},
        {"the root's own time changed",
         [](const std::string& r) { utimensat(AT_FDCWD, r.c_str(), nullptr, 0); }, ""},
        {"a folder made", [](const std::string& r) { mkdir((r + "/Rock/New").c_str(), 0777); },
         "/Rock"},
    };
    // Each case gets a tree and a watcher of its own, so counts start from nothing and no case
    // sees another's files.
    for (const Case& c : cases) {
        TestTree tree;
        tree.File("Rock/a.txt", "a");
        tree.File("Rock/Old/deep.txt", "d");
        std::string root = real(tree.Root());
        TTreeWatcher watcher;
        ASSERT_EQ(watcher.Start(root), B_OK) << c.what;
        EXPECT_EQ(watcher.Reach(), TTreeWatcher::Coverage::Full) << c.what;
        // One watch per folder: the root, Rock and Rock/Old. Files get none.
        EXPECT_EQ(watcher.Watches(), 3u) << c.what;
        c.change(root);
        TTreeChanges seen = wait_for(watcher, root + c.folder);
        // The whole set is compared, not just membership, so a folder named without reason fails
        // the case too.
        EXPECT_EQ(seen.folders, std::set<std::string>{root + c.folder}) << c.what;
        EXPECT_EQ(seen.changes, c.changes) << c.what;
        EXPECT_FALSE(seen.rootGone) << c.what;
    }
}

TEST(TreeWatcher, NewFoldersAreWatchedWithWhatTheyAlreadyHold)
{
    TestTree tree;
    std::string root = real(tree.Root());
    TTreeWatcher watcher;
    ASSERT_EQ(watcher.Start(root), B_OK);
    ASSERT_EQ(watcher.Watches(), 1u);
    // Made in one go: the folders below the first exist before its event is read.
    tree.Folder("a/b/c");
    // Only the making of "a" is an event of the root. Since b and c were there before "a" could be
    // watched, their watches have to come from looking into the new folder, giving 4: root, a, a/b
    // and a/b/c.
    wait_for(watcher, root);
    EXPECT_EQ(watcher.Watches(), 4u);
    write_file(root + "/a/b/c/f.txt", "x");
    TTreeChanges seen = wait_for(watcher, root + "/a/b/c");
    EXPECT_EQ(seen.folders, std::set<std::string>{root + "/a/b/c"});
}

TEST(TreeWatcher, RemovedFoldersLoseTheirWatchesAndTheirNameCanComeBack)
{
    TestTree tree;
    tree.File("gone/deep/x.txt");
    std::string root = real(tree.Root());
    TTreeWatcher watcher;
    ASSERT_EQ(watcher.Start(root), B_OK);
    ASSERT_EQ(watcher.Watches(), 3u);
    ASSERT_EQ(system(("rm -rf '" + root + "/gone'").c_str()), 0);
    // rm empties folders from the bottom up, so the root's event for "gone" is queued after those
    // from inside it. Once the root is named, the two lower watches must have been dropped.
    TTreeChanges seen = wait_for(watcher, root);
    EXPECT_EQ(watcher.Watches(), 1u);
    // Membership only, because the removed folders may be named as well.
    EXPECT_EQ(seen.folders.count(root), 1u);
    // A new folder by the old name is a folder of its own, watched afresh.
    tree.Folder("gone/deep");
    wait_for(watcher, root);
    write_file(root + "/gone/deep/y.txt", "y");
    seen = wait_for(watcher, root + "/gone/deep");
    EXPECT_EQ(seen.folders, std::set<std::string>{root + "/gone/deep"});
    EXPECT_EQ(watcher.Watches(), 3u);
}

// An inotify watch belongs to the folder itself and survives a rename, so after a move it is the
// remembered paths that must change, including those of folders further down.
TEST(TreeWatcher, AMovedFolderIsNamedByItsNewPath)
{
    TestTree tree;
    tree.File("from/moved/deep/x.txt");
    tree.Folder("to");
    std::string root = real(tree.Root());
    TTreeWatcher watcher;
    ASSERT_EQ(watcher.Start(root), B_OK);
    // The root, from, from/moved, from/moved/deep and to.
    ASSERT_EQ(watcher.Watches(), 5u);
    ASSERT_EQ(rename((root + "/from/moved").c_str(), (root + "/to/moved").c_str()), 0);
    TTreeChanges seen = wait_for(watcher, root + "/to");
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(seen.folders, (std::set<std::string>{root + "/from", root + "/to"}));
    EXPECT_EQ(watcher.Watches(), 5u);
    // Written one level below the moved folder, to show that the new path reaches its descendants
    // and not only the folder that was renamed.
    write_file(root + "/to/moved/deep/y.txt", "y");
    seen = wait_for(watcher, root + "/to/moved/deep");
    EXPECT_EQ(seen.folders, std::set<std::string>{root + "/to/moved/deep"});

    // Moved out of the tree: no longer watched, and nothing there counts.
    TestTree elsewhere;
    // A rename works only within one file system, so both trees must lie on the same one. Taking
    // away moved and moved/deep leaves 3 of the 5 watches: root, from and to.
    ASSERT_EQ(rename((root + "/to/moved").c_str(), (elsewhere.Root() + "/moved").c_str()), 0);
    wait_for(watcher, root + "/to");
    EXPECT_EQ(watcher.Watches(), 3u);
}

TEST(TreeWatcher, IgnoredPathsAreNotWatchedAndDoNotCount)
{
    TestTree tree;
    tree.File("site/index.html");
    tree.File("Rock/a.txt");
    std::string root = real(tree.Root());
    TTreeWatcher watcher;
    std::string site = root + "/site";
    ASSERT_EQ(watcher.Start(root,
                            [&](const std::string& path, bool) {
                                // rfind from position 0 tests for a prefix. The added slash keeps
                                // a sibling such as "site2" from matching.
                                return path == site || path.rfind(site + "/", 0) == 0 ||
                                       path == root + "/Rock/skip.tmp";
                            }),
              B_OK);
    EXPECT_EQ(watcher.Watches(), 2u);
    write_file(site + "/index.html", "<html>");
    write_file(site + "/other.html", "<html>");
    mkdir((site + "/pic").c_str(), 0777);
    write_file(root + "/Rock/skip.tmp", "x");
    // The site removed and made again, by its parent's watch.
    ASSERT_EQ(system(("rm -rf '" + site + "'").c_str()), 0);
    mkdir(site.c_str(), 0777);
    // Must come last: inotify delivers events in order, so once this file's folder is named,
    // everything done before it has been read, and anything wrongly counted would show in the
    // totals below.
    write_file(root + "/Rock/seen.txt", "x");
    TTreeChanges seen = wait_for(watcher, root + "/Rock");
    EXPECT_EQ(seen.folders, std::set<std::string>{root + "/Rock"});
    // Making, writing and closing seen.txt raises several events, yet it is one path and counts
    // once.
    EXPECT_EQ(seen.changes, 1);
    EXPECT_EQ(watcher.Watches(), 2u);
}

TEST(TreeWatcher, FilesWithoutANameYetDoNotCount)
{
    // A file being written atomically: made without a name, then linked in. Until then it is
    // nothing of the folder's.
    TestTree tree;
    std::string root = real(tree.Root());
    TTreeWatcher watcher;
    ASSERT_EQ(watcher.Start(root), B_OK);
    // O_TMPFILE takes the folder's path and makes a file in it without a directory entry. Where
    // that is not supported the open fails and the test is skipped.
    int fd = open(root.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
        GTEST_SKIP() << "the file system makes no unnamed files";
    ASSERT_EQ(write(fd, "page", 4), 4);
    fchmod(fd, 0640);
    close(fd);
    // A marker with a name: its event ends the wait, and the unnamed file's events were queued
    // before it, so a total of 1 means they were left out.
    write_file(root + "/named.txt", "x");
    TTreeChanges seen = wait_for(watcher, root);
    EXPECT_EQ(seen.changes, 1);
}

TEST(TreeWatcher, TheRootGoingIsTold)
{
    TestTree tree;
    tree.File("src/Rock/a.txt");
    // The root is a folder inside the test tree, so it can be taken away while the tree stays. It
    // is resolved once, while it exists. Both rounds take it away, so each round starts by making
    // it again.
    std::string root = real(tree.Path("src"));
    for (const char* how : {"moved", "removed"}) {
        tree.File("src/Rock/a.txt");
        TTreeWatcher watcher;
        ASSERT_EQ(watcher.Start(root), B_OK);
        if (std::string(how) == "moved")
            ASSERT_EQ(rename(root.c_str(), (root + "-old").c_str()), 0);
        else
            ASSERT_EQ(system(("rm -rf '" + root + "'").c_str()), 0);
        auto deadline = Clock::now() + kPatience;
        bool gone = false;
        // wait_for looks for a folder's name, while here the flag is what counts, so the loop is
        // written out.
        while (!gone && Clock::now() < deadline) {
            watcher.WaitUntil(deadline);
            gone = watcher.TakeChanges().rootGone;
        }
        EXPECT_TRUE(gone) << how;
        // Gone for good: a watcher started now has nothing to watch.
        EXPECT_EQ(watcher.Restart(), B_ENTRY_NOT_FOUND) << how;
        EXPECT_EQ(watcher.Reach(), TTreeWatcher::Coverage::None) << how;
    }
}

TEST(TreeWatcher, LinksToFoldersOutsideTheTreeAreCounted)
{
    TestTree outside;
    outside.Folder("far");
    struct Case {
        const char* what;
        std::string target;
        int32 counted;
    };
    const Case cases[] = {
        {"a folder elsewhere", outside.Path("far"), 1},
        {"a folder of the tree", "../Rock", 0},
        {"a file elsewhere", outside.File("file.txt"), 0},
        {"nothing", "/nonexistent/murvatek", 0},
    };
    for (const Case& c : cases) {
        TestTree tree;
        tree.Folder("Rock");
        tree.Link("Links/link", c.target);
        std::string root = real(tree.Root());
        TTreeWatcher watcher;
        ASSERT_EQ(watcher.Start(root), B_OK) << c.what;
        EXPECT_EQ(watcher.LinksToFolders(), c.counted) << c.what;
        // Made while watched, and removed again.
        symlink(c.target.c_str(), (root + "/Rock/late").c_str());
        wait_for(watcher, root + "/Rock");
        // Links/link and Rock/late share a target, so they count 2 together or 0.
        EXPECT_EQ(watcher.LinksToFolders(), 2 * c.counted) << c.what;
        // rm removes the link without following it, so the target outside is still there for the
        // next case.
        ASSERT_EQ(system(("rm -rf '" + root + "/Links'").c_str()), 0);
        wait_for(watcher, root);
        EXPECT_EQ(watcher.LinksToFolders(), c.counted) << c.what;
    }
}

TEST(TreeWatcher, AnOverflowingQueueIsToldAndTheWatchesAreMadeAgain)
{
    long queued = 0;
    if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
        if (std::fscanf(limit, "%ld", &queued) != 1)
            queued = 0;
        std::fclose(limit);
    }
    if (queued <= 0 || queued > 100000)
        GTEST_SKIP() << "the queue is too long to run over cheaply";
    TestTree tree;
    tree.File("Rock/a.txt");
    tree.File("Rock/b.txt");
    std::string root = real(tree.Root());
    TTreeWatcher watcher;
    ASSERT_EQ(watcher.Start(root), B_OK);
    // Events that differ from the one before are never merged: two files in turn.
    std::string names[2] = {root + "/Rock/a.txt", root + "/Rock/b.txt"};
    // Nothing reads the queue during the loop, so it must run over: with a limit of 16384, for
    // example, 16484 changes are made.
    for (long i = 0; i < queued + 100; i++)
        utimensat(AT_FDCWD, names[i % 2].c_str(), nullptr, 0);
    watcher.ReadEvents();
    TTreeChanges seen = watcher.TakeChanges();
    EXPECT_TRUE(seen.overflowed);
    EXPECT_EQ(watcher.Watches(), 2u);
    // After the overflow the new watches must work, and the flag must not be told a second time.
    write_file(root + "/Rock/c.txt", "x");
    seen = wait_for(watcher, root + "/Rock");
    EXPECT_EQ(seen.folders, std::set<std::string>{root + "/Rock"});
    EXPECT_FALSE(seen.overflowed);
}

TEST(TreeWatcher, RunningOutOfWatchesOrInstancesIsTold)
{
    // The limits are the user namespace's own: a child in a namespace of its own may lower
    // them without touching anybody else's.
    struct Case {
        const char* limit;
        const char* value;
        TTreeWatcher::Coverage reach;
        status_t status;
        size_t watches;
        const char* why;
    };
    const Case cases[] = {
        {"max_inotify_watches", "2", TTreeWatcher::Coverage::Partial, B_DEVICE_FULL, 2,
         "the system's limit of inotify watches (fs.inotify.max_user_watches) was reached"},
        {"max_inotify_instances", "0", TTreeWatcher::Coverage::None,
         B_FROM_POSIX_ERROR(EMFILE), 0,
         "the system's limit of inotify instances (fs.inotify.max_user_instances) was "
         "reached"},
    };
    for (const Case& c : cases) {
        TestTree tree;
        tree.Folder("a/b/c");
        std::string root = real(tree.Root());
        std::string report = tree.Path("report");
        // unshare changes the calling process for good, so a child does it and the test process
        // keeps its own namespace and limits.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (unshare(CLONE_NEWUSER) != 0)
                _exit(77);
            FILE* limit = std::fopen((std::string("/proc/sys/user/") + c.limit).c_str(), "w");
            // fputs may only fill the buffer. A refusal by the kernel can show as late as fclose,
            // so that is checked too. Exit code 77 tells the parent to skip.
            if (!limit || std::fputs(c.value, limit) < 0 || std::fclose(limit) != 0)
                _exit(77);
            TTreeWatcher watcher;
            status_t status = watcher.Start(root);
            FILE* out = std::fopen(report.c_str(), "w");
            std::fprintf(out, "%d %d %zu %s", int(status), int(watcher.Reach()),
                         watcher.Watches(), watcher.Why().c_str());
            std::fclose(out);
            // _exit runs no destructors, so the child's copy of the tree object does nothing on
            // leaving. It does not flush stdio either, so the report must be closed first.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.limit;
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no user namespace of our own to lower the limits in";
        char expected[400];
        std::snprintf(expected, sizeof(expected), "%d %d %zu %s", int(c.status), int(c.reach),
                      c.watches, c.why);
        EXPECT_EQ(ReadFile(report), expected) << c.limit;
    }
}
