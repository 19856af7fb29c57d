// The target of a run: made and checked before anything is written, locked for one run at a
// time, cleared of what a killed run left, and the record of what runs wrote there.
#include "mainform/TSiteTarget.h"
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <future>
#include <memory>
#include <sched.h>
#include <set>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace {

mode_t created_folder_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0777 & ~mask;
}

// Everything under a folder, folders marked with a trailing "/", links with their target.
std::set<std::string> everything_under(const std::string& root)
{
    static std::set<std::string>* found;
    static size_t skip;
    std::set<std::string> all;
    found = &all;
    skip = root.size();
    nftw(root.c_str(), [](const char* path, const struct stat* st, int, struct FTW*) {
        std::string entry = std::string(path).substr(skip);
        if (S_ISDIR(st->st_mode))
            entry += "/";
        if (S_ISLNK(st->st_mode)) {
            char target[4096];
            ssize_t length = readlink(path, target, sizeof(target));
            entry += " -> " + std::string(target, size_t(std::max<ssize_t>(length, 0)));
        }
        found->insert(entry);
        return 0;
    }, 16, FTW_PHYS);
    return all;
}

bool open_to_others(const std::string& folder)
{
    for (std::string path = folder; !path.empty(); path = path.substr(0, path.rfind('/'))) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return false;
    }
    return true;
}

// Runs `work` in a child process (with the rights this process has) and gives its exit code.
int in_child(const std::function<int()>& work)
{
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        _exit(work());
    int raw = 0;
    waitpid(child, &raw, 0);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

// The record's lines, but for the picture folder's stat (its times differ on every run; the
// tests of it read it themselves).
std::string record_of(const std::string& target)
{
    std::string text = ReadFile(target + "/" + TSiteTarget::kRecordName), kept;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 7, "folder\t") != 0)
            kept += text.substr(at, end - at);
        at = end;
    }
    return kept;
}

} // namespace

// ---- Making and checking --------------------------------------------------------------------

TEST(SiteTarget, PrepareMakesTheTargetWithEveryMissingFolder)
{
    struct Case {
        const char* what;
        std::vector<std::string> before; // folders that exist
        std::string target;
        std::vector<std::string> made; // folders this run makes
    };
    const std::vector<Case> cases = {
        {"nothing on the way", {}, "a/b/site", {"a", "a/b", "a/b/site", "a/b/site/pic"}},
        {"a parent exists", {"a"}, "a/b/site", {"a/b", "a/b/site", "a/b/site/pic"}},
        {"the target exists", {"site"}, "site", {"site/pic"}},
        {"the target and its pictures exist", {"site/pic"}, "site", {}},
        {"a slash at the end", {}, "site/", {"site", "site/pic"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree tree;
        for (const std::string& folder : c.before)
            chmod(tree.Folder(folder).c_str(), 0750);
        TSiteTarget target;
        std::string path = tree.Path(c.target);
        ASSERT_EQ(target.Prepare(path.c_str()), B_OK) << target.FailedPath();
        EXPECT_EQ(target.Path(), path);
        EXPECT_EQ(target.FailedPath(), "");
        struct stat byPath, byFd;
        ASSERT_EQ(stat(path.c_str(), &byPath), 0);
        ASSERT_GE(target.Fd(), 0);
        ASSERT_EQ(fstat(target.Fd(), &byFd), 0);
        EXPECT_EQ(byPath.st_ino, byFd.st_ino);
        for (const std::string& folder : c.made) {
            struct stat st;
            ASSERT_EQ(lstat(tree.Path(folder).c_str(), &st), 0) << folder;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
            EXPECT_EQ(st.st_mode & 07777, created_folder_mode()) << folder;
        }
        // Folders that were there keep their rights.
        for (const std::string& folder : c.before) {
            struct stat st;
            ASSERT_EQ(lstat(tree.Path(folder).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0750u) << folder;
        }
        EXPECT_TRUE(FileExists(path + "/pic"));
    }
}

TEST(SiteTarget, PrepareRefusesATargetThatIsNoFolderAndWritesNothing)
{
    struct Case {
        const char* what;
        std::function<void(const TestTree&)> setUp;
        std::string target;
        status_t status;
        std::string failed; // relative to the tree; "-" for none
    };
    const std::vector<Case> cases = {
        {"a file where a parent should be", [](const TestTree& t) { t.File("a/b", "file"); },
         "a/b/site", B_NOT_A_DIRECTORY, "a/b/site"},
        {"a file further up", [](const TestTree& t) { t.File("a", "file"); }, "a/b/c/site",
         B_NOT_A_DIRECTORY, "a/b/c/site"},
        {"the target is a file", [](const TestTree& t) { t.File("site", "file"); }, "site",
         B_NOT_A_DIRECTORY, "site"},
        {"the pictures' folder is a file", [](const TestTree& t) { t.File("site/pic", "x"); },
         "site", B_NOT_A_DIRECTORY, "site/pic"},
        {"the pictures' folder is a link to a folder",
         [](const TestTree& t) {
             t.Folder("elsewhere");
             t.Folder("site");
             t.Link("site/pic", t.Path("elsewhere"));
         },
         "site", B_NOT_A_DIRECTORY, "site/pic"},
        {"the pictures' folder is a link to nowhere",
         [](const TestTree& t) {
             t.Folder("site");
             t.Link("site/pic", t.Path("missing"));
         },
         "site", B_NOT_A_DIRECTORY, "site/pic"},
        {"no target at all", [](const TestTree&) {}, "", B_BAD_VALUE, "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree tree;
        c.setUp(tree);
        std::set<std::string> before = everything_under(tree.Root());
        TSiteTarget target;
        std::string path = c.target.empty() ? std::string() : tree.Path(c.target);
        EXPECT_EQ(target.Prepare(path.c_str()), c.status);
        EXPECT_EQ(target.FailedPath(), c.failed == "-" ? path : tree.Path(c.failed));
        EXPECT_EQ(target.Fd(), -1);
        EXPECT_EQ(target.TryLock(), B_NO_INIT);
        EXPECT_EQ(everything_under(tree.Root()), before);
    }
}

// Rights are only checked for somebody who is not root, so the checks run as "nobody" then.
TEST(SiteTarget, PrepareRefusesATargetItMayNotWriteAndWritesNothing)
{
    TestTree tree;
    if (geteuid() == 0 && !open_to_others(tree.Root()))
        GTEST_SKIP() << "the temporary folder is closed to other users; set TMPDIR to /tmp";
    chmod(tree.Folder("locked").c_str(), 0555);
    chmod(tree.Folder("readonly-site").c_str(), 0555);
    chmod(tree.Folder("open-site").c_str(), 0777);
    chmod(tree.Folder("open-site/pic").c_str(), 0555);
    chmod(tree.Folder("masked").c_str(), 0777);
    struct Case {
        const char* what;
        std::string target;
        mode_t umask;
        std::string failed;
    };
    const std::vector<Case> cases = {
        {"a missing target in a folder nobody may write", "locked/a/site", 022, "locked/a"},
        {"a target nobody may write", "readonly-site", 022, "readonly-site"},
        {"pictures nobody may write", "open-site", 022, "open-site/pic"},
        // The first folder made is closed by the umask, so the next cannot be made in it: the
        // one made goes again.
        {"folders the umask closes", "masked/a/b/site", 0222, "masked/a/b"},
    };
    std::set<std::string> before = everything_under(tree.Root());
    int status = -1;
    std::string out = RunUnprivileged([&] {
        for (const Case& c : cases) {
            umask(c.umask);
            TSiteTarget target;
            status_t prepared = target.Prepare(tree.Path(c.target).c_str());
            printf("%s: %s %s\n", c.what, strerror_status(prepared),
                   target.FailedPath().c_str());
        }
        return 0;
    }, &status);
    ASSERT_EQ(status, 0) << out;
    std::string wanted;
    for (const Case& c : cases)
        wanted += std::string(c.what) + ": Permission denied " + tree.Path(c.failed) + "\n";
    EXPECT_EQ(out, wanted);
    EXPECT_EQ(everything_under(tree.Root()), before);
}

TEST(SiteTarget, PrepareRefusesATargetOnAReadOnlyFileSystem)
{
    TestTree tree;
    std::string mounted = tree.Folder("mounted");
    int code = in_child([&] {
        // A file system of its own, read-only, seen by this child alone.
        if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return 77;
        if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        if (mount("none", mounted.c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            return 77;
        struct Case {
            std::string target;
            std::string failed;
        };
        const std::vector<Case> cases = {
            {mounted, mounted},
            {mounted + "/a/site", mounted + "/a"},
        };
        for (const Case& c : cases) {
            TSiteTarget target;
            status_t status = target.Prepare(c.target.c_str());
            if (status != B_READ_ONLY_DEVICE || target.FailedPath() != c.failed) {
                fprintf(stderr, "%s: %s at %s\n", c.target.c_str(), strerror_status(status),
                        target.FailedPath().c_str());
                return 1;
            }
        }
        return 0;
    });
    if (code == 77)
        GTEST_SKIP() << "no read-only file system can be mounted here";
    EXPECT_EQ(code, 0);
}

// ---- One run at a time ----------------------------------------------------------------------

TEST(SiteTarget, OneRunAtATimeHoldsTheTarget)
{
    TestTree tree;
    std::string site = tree.Path("site");
    auto prepared = [&] {
        auto target = std::make_unique<TSiteTarget>();
        EXPECT_EQ(target->Prepare(site.c_str()), B_OK);
        return target;
    };
    auto first = prepared();
    auto second = prepared();
    ASSERT_EQ(first->TryLock(), B_OK);
    EXPECT_TRUE(first->Locked());
    EXPECT_EQ(first->TryLock(), B_OK) << "a holder asking again";
    EXPECT_EQ(second->TryLock(), B_BUSY);
    EXPECT_FALSE(second->Locked());
    // Another process is refused as well.
    EXPECT_EQ(in_child([&] {
                  TSiteTarget other;
                  return other.Prepare(site.c_str()) == B_OK && other.TryLock() == B_BUSY ? 0 : 1;
              }),
              0);

    // A third waits for the first to go, and then holds the target in its turn.
    auto third = prepared();
    std::future<status_t> waited = std::async(std::launch::async, [&] { return third->Lock(); });
    first.reset();
    EXPECT_EQ(waited.get(), B_OK);
    EXPECT_EQ(second->TryLock(), B_BUSY);
    third.reset();
    EXPECT_EQ(second->TryLock(), B_OK);
    // The lock file stays, as the only thing in the target besides the pictures' folder.
    EXPECT_EQ(ListFolder(site), (std::vector<std::string>{".murvatek-lock", "pic"}));
}

// What was planted at the lock's name is not followed: a file of ours takes its place.
TEST(SiteTarget, TheLockNeverGoesThroughAPlantedLink)
{
    enum Planted { kLinkToFile, kLinkToNowhere, kPipe };
    for (Planted planted : {kLinkToFile, kLinkToNowhere, kPipe}) {
        SCOPED_TRACE(int(planted));
        TestTree tree;
        std::string outside = tree.File("outside.txt", "outside");
        std::string lock = tree.Folder("site") + "/.murvatek-lock";
        if (planted == kLinkToFile) {
            tree.Link("site/.murvatek-lock", outside);
        } else if (planted == kLinkToNowhere) {
            tree.Link("site/.murvatek-lock", tree.Path("made-through-the-link"));
        } else {
            ASSERT_EQ(mkfifo(lock.c_str(), 0666), 0);
        }
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(tree.Path("site").c_str()), B_OK);
        ASSERT_EQ(target.TryLock(), B_OK);
        struct stat st;
        ASSERT_EQ(lstat(lock.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(outside), "outside");
        EXPECT_FALSE(FileExists(tree.Path("made-through-the-link")));
        TSiteTarget other;
        ASSERT_EQ(other.Prepare(tree.Path("site").c_str()), B_OK);
        EXPECT_EQ(other.TryLock(), B_BUSY);
    }
}

TEST(SiteTarget, LeftoversOfAKilledRunGoOnlyUnderTheLock)
{
    TestTree tree;
    std::string outside = tree.File("outside.txt", "outside");
    const std::vector<std::string> leftovers = {"site/.murvatek-AbC123", "site/.murvatek-x1Y2z3",
                                                "site/pic/.murvatek-q1w2e3"};
    for (const std::string& name : leftovers)
        tree.File(name, "half a page");
    tree.Link("site/pic/.murvatek-Link00", outside);
    const std::vector<std::string> kept = {
        "site/index.html",           "site/.murvatek-manifest", "site/.murvatek-abc",
        "site/.murvatek-abcdefg",    "site/.murvatek-ab_c12",   "site/murvatek-AbC123",
        "site/pic/a.txt_m.jpg",      "site/sub/.murvatek-Deep00",
    };
    for (const std::string& name : kept)
        tree.File(name, "keep");
    tree.Folder("site/.murvatek-Dir000");
    tree.Folder("site/pic/.murvatek-Dir111/inside");

    TSiteTarget target;
    ASSERT_EQ(target.Prepare(tree.Path("site").c_str()), B_OK);
    std::set<std::string> before = everything_under(tree.Root());
    EXPECT_EQ(target.RemoveLeftovers(), 0) << "without the lock";
    EXPECT_EQ(everything_under(tree.Root()), before);

    ASSERT_EQ(target.TryLock(), B_OK);
    EXPECT_EQ(target.RemoveLeftovers(), 4);
    for (const std::string& name : leftovers)
        EXPECT_FALSE(FileExists(tree.Path(name))) << name;
    struct stat st;
    EXPECT_NE(lstat(tree.Path("site/pic/.murvatek-Link00").c_str(), &st), 0);
    EXPECT_EQ(ReadFile(outside), "outside");
    for (const std::string& name : kept)
        EXPECT_EQ(ReadFile(tree.Path(name)), "keep") << name;
    EXPECT_TRUE(FileExists(tree.Path("site/.murvatek-lock")));
    EXPECT_TRUE(FileExists(tree.Path("site/.murvatek-Dir000")));
    EXPECT_TRUE(FileExists(tree.Path("site/pic/.murvatek-Dir111/inside")));
}

TEST(SiteTarget, OurOwnNamesAreKnown)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {".murvatek-lock", true},  {".murvatek-manifest", true}, {".murvatek-AbC123", true},
        {".murvatek-locks", false}, {".murvatek-", false},         {"index.html", false},
        {"pic", false},             {".murvatek-manifest~", false},
    };
    for (const auto& [name, ours] : cases)
        EXPECT_EQ(TSiteTarget::IsOurs(name), ours) << name;
}

// ---- The record -----------------------------------------------------------------------------

// Any byte may be in a name; what one run records, the next reads back, and names of earlier
// runs stay recorded.
TEST(SiteTarget, TheRecordKeepsEveryNameOfEveryRun)
{
    TestTree tree;
    std::string site = tree.Path("site");
    const std::vector<std::string> firstRun = {
        "index.html", "pic/a.txt_m.jpg", "tab\there.html", "new\nline.html",
        "back\\slash.html", "pic/back\\t.jpg", "latin\xe9\xff.html", "pic/\x01\x7f.jpg",
    };
    {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK) << "no record yet";
        EXPECT_FALSE(target.Recorded("index.html"));
        for (const std::string& name : firstRun)
            target.Record(name);
        EXPECT_TRUE(target.Recorded("index.html")) << "this run's own";
        ASSERT_EQ(target.SaveRecord(), B_OK);
    }
    EXPECT_EQ(record_of(site), "murvatek-manifest 4\n"
                               "page\tback\\\\slash.html\n"
                               "page\tindex.html\n"
                               "page\tlatin\xe9\xff.html\n"
                               "page\tnew\\nline.html\n"
                               "picture\tpic/\x01\x7f.jpg\n"
                               "picture\tpic/a.txt_m.jpg\n"
                               "picture\tpic/back\\\\t.jpg\n"
                               "page\ttab\\there.html\n");
    {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        for (const std::string& name : firstRun)
            EXPECT_TRUE(target.Recorded(name)) << name;
        for (const char* name : {"other.html", "pic/back\t.jpg", "tab", "pic", ""})
            EXPECT_FALSE(target.Recorded(name)) << name;
        target.Record("second.html");
        ASSERT_EQ(target.SaveRecord(), B_OK);
    }
    TSiteTarget target;
    ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
    ASSERT_EQ(target.LoadRecord(), B_OK);
    EXPECT_TRUE(target.Recorded("second.html"));
    for (const std::string& name : firstRun)
        EXPECT_TRUE(target.Recorded(name)) << name;
    // Saving leaves the record and nothing else of ours.
    EXPECT_EQ(ListFolder(site), (std::vector<std::string>{".murvatek-manifest", "pic"}));
}

// Lines a later version adds are kept as they are, until this run writes the file they name.
TEST(SiteTarget, TheRecordKeepsWhatALaterVersionAdded)
{
    TestTree tree;
    std::string site = tree.Path("site");
    tree.File("site/.murvatek-manifest", "murvatek-manifest 5\n"
                                         "page\tindex.html\t00000000000000ff\t120\t5\t7\tnew=1\n"
                                         "page\told.html\t00000000000000ff\t80\t5\t8\tnew=2\n"
                                         "json\tindex.json\n"
                                         "a line of its own\n");
    TSiteTarget target;
    ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
    ASSERT_EQ(target.LoadRecord(), B_OK);
    EXPECT_TRUE(target.Recorded("index.html"));
    EXPECT_TRUE(target.Recorded("old.html"));
    EXPECT_FALSE(target.Recorded("index.json")) << "a kind this version does not know";
    target.Record("index.html");
    ASSERT_EQ(target.SaveRecord(), B_OK);
    EXPECT_EQ(record_of(site), "murvatek-manifest 4\n"
                               "page\tindex.html\n"
                               "page\told.html\t00000000000000ff\t80\t5\t8\tnew=2\n"
                               "json\tindex.json\n"
                               "a line of its own\n");
}

TEST(SiteTarget, ADamagedOrForeignRecordIsTakenAsEmpty)
{
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"no first line", "page\tindex.html\n"},
        {"another format", "manifest 1\npage\tindex.html\n"},
        {"no version", "murvatek-manifest \npage\tindex.html\n"},
        {"version zero", "murvatek-manifest 0\npage\tindex.html\n"},
        {"an unknown escape", "murvatek-manifest 1\npage\tindex.html\npage\tbad\\x.html\n"},
        {"an escape cut short", "murvatek-manifest 1\npage\tindex.html\npage\tbad\\"},
        {"a name above the target", "murvatek-manifest 1\npage\tindex.html\npage\t../x.html\n"},
        {"an absolute name", "murvatek-manifest 1\npage\tindex.html\npage\t/etc/passwd\n"},
        {"an empty part", "murvatek-manifest 1\npage\tindex.html\npicture\tpic//a.jpg\n"},
        {"an empty name", "murvatek-manifest 1\npage\tindex.html\npage\t\n"},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        TestTree tree;
        tree.File("site/.murvatek-manifest", text);
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(tree.Path("site").c_str()), B_OK);
        EXPECT_EQ(target.LoadRecord(), B_BAD_DATA);
        EXPECT_FALSE(target.Recorded("index.html"));
        // The next record is this run's alone.
        target.Record("new.html");
        ASSERT_EQ(target.SaveRecord(), B_OK);
        EXPECT_EQ(record_of(tree.Path("site")), "murvatek-manifest 4\npage\tnew.html\n");
    }
}

// A record that is a link or no plain file is never read, and saving replaces the name only.
TEST(SiteTarget, ARecordThatIsNoPlainFileIsNeverRead)
{
    const std::string valid = "murvatek-manifest 1\npage\tindex.html\n";
    enum Kind { kLinkToRecord, kLinkToNowhere, kPipe, kFolder };
    for (Kind kind : {kLinkToRecord, kLinkToNowhere, kPipe, kFolder}) {
        SCOPED_TRACE(int(kind));
        TestTree tree;
        std::string outside = tree.File("outside.txt", valid);
        std::string record = tree.Folder("site") + "/.murvatek-manifest";
        if (kind == kLinkToRecord) {
            tree.Link("site/.murvatek-manifest", outside);
        } else if (kind == kLinkToNowhere) {
            tree.Link("site/.murvatek-manifest", tree.Path("made-through-the-link"));
        } else if (kind == kPipe) {
            ASSERT_EQ(mkfifo(record.c_str(), 0666), 0);
        } else {
            tree.Folder("site/.murvatek-manifest");
        }
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(tree.Path("site").c_str()), B_OK);
        EXPECT_EQ(target.LoadRecord(), B_BAD_TYPE);
        EXPECT_FALSE(target.Recorded("index.html"));
        target.Record("new.html");
        status_t saved = target.SaveRecord();
        if (kind == kFolder) {
            EXPECT_EQ(saved, B_IS_A_DIRECTORY);
        } else {
            EXPECT_EQ(saved, B_OK);
            EXPECT_EQ(record_of(tree.Path("site")), "murvatek-manifest 4\npage\tnew.html\n");
        }
        EXPECT_EQ(ReadFile(outside), valid);
        EXPECT_FALSE(FileExists(tree.Path("made-through-the-link")));
    }
}

// ---- Files left as they are -----------------------------------------------------------------

namespace {

// A record entry as the writer makes it: the file's bytes, and lstat of it.
void wrote(TSiteTarget& target, const std::string& site, const std::string& name,
           const std::string& bytes)
{
    struct stat st {};
    ASSERT_EQ(lstat((site + "/" + name).c_str(), &st), 0) << name;
    target.Wrote(name, TSiteTarget::Digest(bytes.data(), bytes.size()), st);
}

void set_mtime(const std::string& path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

} // namespace

// The digest is XXH3 of 64 bits; bytes fed in pieces give the digest of them whole, and the
// older one (FNV-1a of 64 bits, which records of version 3 and older keep) beside it.
TEST(SiteTarget, TheDigestIsTheSameOnEveryMachine)
{
    std::string long_text(300, ' '); // past the sizes the digest treats apart, and its block
    for (size_t i = 0; i < long_text.size(); i++)
        long_text[i] = char(i * 7 + 1);
    struct Case {
        std::string text;
        uint64_t digest;
        uint64_t older; // 0: not pinned down here
    };
    const std::vector<Case> cases = {
        {"", 0x2d06800538d394c2ull, 0xcbf29ce484222325ull},
        {"a", 0xe6c632b61e964e1full, 0xaf63dc4c8601ec8cull},
        {"foobar", 0xd78fda63144c5c84ull, 0x85944171f73967e8ull},
        {long_text, 0x935960848d04785cull, 0},
    };
    for (const auto& [text, digest, older] : cases) {
        EXPECT_EQ(TSiteTarget::Digest(text.data(), text.size()), digest) << text.size();
        uint64_t olderWhole = TSiteTarget::OlderDigest(text.data(), text.size());
        if (older) {
            EXPECT_EQ(olderWhole, older) << text;
        }
        for (size_t cut = 0; cut <= text.size(); cut++) {
            TSiteTarget::ByteDigest pieces(true);
            pieces.Add(text.data(), cut);
            pieces.Add(text.data() + cut, text.size() - cut);
            EXPECT_EQ(pieces.Value(), digest) << text.size() << " bytes cut at " << cut;
            EXPECT_EQ(pieces.Older(), olderWhole) << text.size() << " bytes cut at " << cut;
        }
    }
}

// A file counts as unchanged only with the recorded bytes while it is still the very file
// written: what was done to it behind the run's back makes it written again.
TEST(SiteTarget, AFileIsUnchangedOnlyWhileItIsAsWritten)
{
    enum Change { kNone, kOtherBytes, kReplacedAlike, kTouched, kRewrittenInPlace, kRemoved,
                  kLinkToTheSame, kGrown, kLoadedFromVersion1 };
    const std::vector<std::tuple<Change, bool, const char*>> cases = {
        {kNone, true, "as written"},
        {kOtherBytes, false, "other bytes to write"},
        {kReplacedAlike, false, "a new file alike, with the old time"},
        {kTouched, false, "its time changed"},
        {kRewrittenInPlace, false, "rewritten in place, as long as before"},
        {kRemoved, false, "removed"},
        {kLinkToTheSame, false, "a link to a file alike"},
        {kGrown, false, "grown, with the old time"},
        {kLoadedFromVersion1, false, "named by a record of version 1"},
    };
    const std::string page = "<html>the page</html>";
    for (const auto& [change, unchanged, what] : cases) {
        SCOPED_TRACE(what);
        TestTree tree;
        std::string site = tree.Path("site");
        std::string path = site + "/index.html";
        {
            TSiteTarget target;
            ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
            tree.File("site/index.html", page);
            set_mtime(path, 1000000000);
            wrote(target, site, "index.html", page);
            ASSERT_EQ(target.SaveRecord(), B_OK);
        }
        if (change == kLoadedFromVersion1)
            tree.File("site/.murvatek-manifest", "murvatek-manifest 1\npage\tindex.html\n");
        std::string bytes = change == kOtherBytes ? std::string("<html>the page</htm!>") : page;
        if (change == kReplacedAlike) {
            std::string other = tree.File("other.html", page);
            set_mtime(other, 1000000000);
            ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
        } else if (change == kTouched) {
            set_mtime(path, 1000000001);
        } else if (change == kRewrittenInPlace) {
            FILE* file = fopen(path.c_str(), "r+");
            ASSERT_NE(file, nullptr);
            fputs("<html>THE PAGE</html>", file);
            fclose(file);
            set_mtime(path, 1000000002);
        } else if (change == kRemoved) {
            ASSERT_EQ(unlink(path.c_str()), 0);
        } else if (change == kLinkToTheSame) {
            std::string other = tree.File("alike.html", page);
            ASSERT_EQ(unlink(path.c_str()), 0);
            tree.Link("site/index.html", other);
        } else if (change == kGrown) {
            tree.File("site/index.html", page + "more");
            set_mtime(path, 1000000000);
        }
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        EXPECT_EQ(target.Unchanged("index.html", TSiteTarget::Digest(bytes.data(), bytes.size())),
                  unchanged);
        EXPECT_FALSE(target.Unchanged("other.html", TSiteTarget::Digest(page.data(), page.size())))
            << "a name the record does not hold";
        // An unchanged file is this run's: it is not stale.
        EXPECT_EQ(target.Stale(), unchanged ? 0 : 1);
    }
}

// What the writer noted, the next run reads back; a name this run recorded without it (by
// Record) leaves the earlier facts behind.
TEST(SiteTarget, TheRecordKeepsWhatWasWrittenForTheNextRun)
{
    TestTree tree;
    std::string site = tree.Path("site");
    const std::string page = "a page", picture = "a picture";
    {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        tree.File("site/index.html", page);
        tree.File("site/pic/tab\tname.jpg", picture);
        tree.File("site/old.html", page);
        wrote(target, site, "index.html", page);
        wrote(target, site, "pic/tab\tname.jpg", picture);
        wrote(target, site, "old.html", page);
        target.Record("index.html"); // as the generator does after the writer: the facts stay
        ASSERT_EQ(target.SaveRecord(), B_OK);
    }
    std::string record = record_of(site);
    EXPECT_EQ(record.rfind("murvatek-manifest 4\npage\tindex.html\t", 0), 0u) << record;
    EXPECT_NE(record.find("\npicture\tpic/tab\\tname.jpg\t"), std::string::npos) << record;
    {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        EXPECT_TRUE(target.Unchanged("pic/tab\tname.jpg",
                                     TSiteTarget::Digest(picture.data(), picture.size())));
        EXPECT_TRUE(target.Unchanged("index.html", TSiteTarget::Digest(page.data(), page.size())));
        // Written this run by a way that noted nothing: the old facts no longer hold.
        target.Record("old.html");
        ASSERT_EQ(target.SaveRecord(), B_OK);
    }
    TSiteTarget target;
    ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
    ASSERT_EQ(target.LoadRecord(), B_OK);
    EXPECT_TRUE(target.Recorded("old.html"));
    EXPECT_FALSE(target.Unchanged("old.html", TSiteTarget::Digest(page.data(), page.size())));
    EXPECT_TRUE(target.Unchanged("index.html", TSiteTarget::Digest(page.data(), page.size())));
}

// The picture folder is trusted (each name taken to hold its recorded file without a look at
// it) only after a run that found every picture the record names as recorded: a name removed,
// bound to another file or to a link, or a file changed in place keeps it from being so.
TEST(SiteTarget, ThePictureFolderIsTrustedOnlyWhenEveryPictureIsAsRecorded)
{
    enum Change { kNothing, kRemoved, kOtherFile, kLink, kChangedInPlace };
    const std::vector<std::pair<Change, const char*>> cases = {
        {kNothing, "nothing changed"},
        {kRemoved, "a name removed"},
        {kOtherFile, "a name bound to another file of the same bytes"},
        {kLink, "a name replaced by a link"},
        {kChangedInPlace, "a file shared by two names changed in place"},
    };
    for (const auto& [change, what] : cases) {
        SCOPED_TRACE(what);
        TestTree tree;
        std::string site = tree.Path("site");
        const std::string picture = "the one picture";
        {
            TSiteTarget target;
            ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
            tree.File("site/pic/a.jpg", picture);
            ASSERT_EQ(link((site + "/pic/a.jpg").c_str(), (site + "/pic/b.jpg").c_str()), 0);
            tree.File("site/pic/c.jpg", picture);
            for (const char* name : {"pic/a.jpg", "pic/b.jpg", "pic/c.jpg"})
                wrote(target, site, name, picture);
            std::string b = site + "/pic/b.jpg";
            if (change == kRemoved) {
                ASSERT_EQ(unlink(b.c_str()), 0);
            } else if (change == kOtherFile) {
                tree.File("site/other.jpg", picture);
                ASSERT_EQ(rename((site + "/other.jpg").c_str(), b.c_str()), 0);
            } else if (change == kLink) {
                ASSERT_EQ(unlink(b.c_str()), 0);
                ASSERT_EQ(symlink("a.jpg", b.c_str()), 0);
            } else if (change == kChangedInPlace) {
                set_mtime(b, 1000000000);
            }
            ASSERT_EQ(target.SaveRecord(), B_OK);
        }
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        EXPECT_EQ(target.PicturesInPlace(), change == kNothing);
    }
}

// Stale names are what earlier runs recorded and this one did not make. Pruning removes their
// files while they are the recorded ones, and nothing else: not a file the record does not
// list, not a file somebody put at a recorded name (it is theirs now and leaves the record),
// not a link, not a folder.
TEST(SiteTarget, PruningRemovesExactlyTheStaleFilesThatAreStillOurs)
{
    TestTree tree;
    std::string site = tree.Path("site");
    std::string outside = tree.File("outside.html", "outside");
    struct Name {
        const char* name;
        const char* what;
        bool recorded;   // by the earlier run
        bool removed;    // by Prune
        bool stays;      // in the record after Prune
    };
    const std::vector<Name> names = {
        {"made.html", "written again this run", true, false, true},
        {"same.html", "found unchanged this run", true, false, true},
        {"pic/made.jpg", "a picture of this run, by Record", true, false, true},
        {"gone.html", "stale, as written", true, true, false},
        {"pic/gone.jpg", "a stale picture, as written", true, true, false},
        {"replaced.html", "stale, replaced by the user", true, false, false},
        {"removed.html", "stale, removed already", true, false, false},
        {"link.html", "stale, a link now", true, false, false},
        {"folder.html", "stale, a folder now", true, false, false},
        {"mine.html", "never recorded", false, false, false},
        {"pic/mine.jpg", "a picture never recorded", false, false, false},
    };
    {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        for (const Name& n : names) {
            tree.File(std::string("site/") + n.name, n.name);
            if (n.recorded)
                wrote(target, site, n.name, n.name);
        }
        ASSERT_EQ(target.SaveRecord(), B_OK);
    }
    // The old record's entries without facts: any plain file at the name is ours.
    std::string record = record_of(site);
    tree.File("site/.murvatek-manifest", record + "page\tversion1.html\n");
    tree.File("site/version1.html", "an old page");
    tree.File("site/other.html", "a new file at a recorded name"); // then replaced
    ASSERT_EQ(rename(tree.Path("site/other.html").c_str(), tree.Path("site/replaced.html").c_str()),
              0);
    ASSERT_EQ(unlink(tree.Path("site/removed.html").c_str()), 0);
    ASSERT_EQ(unlink(tree.Path("site/link.html").c_str()), 0);
    tree.Link("site/link.html", outside);
    ASSERT_EQ(unlink(tree.Path("site/folder.html").c_str()), 0);
    tree.Folder("site/folder.html");

    TSiteTarget target;
    ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
    ASSERT_EQ(target.LoadRecord(), B_OK);
    wrote(target, site, "made.html", "made.html");
    ASSERT_TRUE(target.Unchanged("same.html", TSiteTarget::Digest("same.html", 9)));
    target.Record("pic/made.jpg");
    EXPECT_EQ(target.Stale(), 7);
    EXPECT_EQ(target.Prune(), 0) << "never without the lock";
    EXPECT_TRUE(FileExists(tree.Path("site/gone.html")));
    ASSERT_EQ(target.TryLock(), B_OK);
    EXPECT_EQ(target.Prune(), 3);
    EXPECT_EQ(target.Stale(), 0);
    for (const Name& n : names) {
        SCOPED_TRACE(n.what);
        struct stat st;
        bool there = lstat(tree.Path(std::string("site/") + n.name).c_str(), &st) == 0;
        EXPECT_EQ(there, !n.removed && std::string(n.name) != "removed.html");
        EXPECT_EQ(target.Recorded(n.name), n.stays);
    }
    EXPECT_FALSE(FileExists(tree.Path("site/version1.html")));
    EXPECT_EQ(ReadFile(tree.Path("site/replaced.html")), "a new file at a recorded name");
    EXPECT_EQ(ReadFile(outside), "outside");
    EXPECT_EQ(ReadFile(tree.Path("site/mine.html")), "mine.html");
    ASSERT_EQ(target.SaveRecord(), B_OK);
    TSiteTarget next;
    ASSERT_EQ(next.Prepare(site.c_str()), B_OK);
    ASSERT_EQ(next.LoadRecord(), B_OK);
    EXPECT_EQ(next.Stale(), 3) << "this run's three, for a run that makes nothing";
}

// A record of many thousand lines is written piece by piece: it comes out whole, with every
// name, wherever a change falls; and one that comes out as it was read is left as it was.
TEST(SiteTarget, ARecordOfManyPiecesComesOutWholeOrIsLeftAlone)
{
    TestTree tree;
    std::string site = tree.Path("site");
    // About 5 MB of lines: more than one piece as it is written, and as it is read; the
    // facts of a source file probed come last, in the last piece.
    std::vector<std::string> names;
    for (int i = 0; i < 100000; i++)
        names.push_back("pic/a-picture-of-a-rather-long-name-" + std::to_string(100000 + i) + ".jpg");
    std::string source = tree.File("src/archive.zip", std::string(100, 'z'));
    struct stat sourceStat {};
    ASSERT_EQ(stat(source.c_str(), &sourceStat), 0);
    auto run = [&](const std::vector<std::string>& recorded) {
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        BString description;
        if (!target.KnownSource(source, sourceStat, false, &description))
            target.ProbedSource(source, sourceStat, false, BString("A description"));
        for (const std::string& name : recorded)
            target.Record(name);
        ASSERT_EQ(target.SaveRecord(), B_OK);
    };
    auto inode_of_record = [&] {
        struct stat st {};
        EXPECT_EQ(stat((site + "/.murvatek-manifest").c_str(), &st), 0);
        return st.st_ino;
    };
    run(names);
    std::string first = record_of(site);
    ASSERT_GT(first.size(), size_t(4) << 20);
    ino_t before = inode_of_record();
    // Every name again: the same record, left as it was.
    run(names);
    EXPECT_EQ(inode_of_record(), before);
    EXPECT_EQ(record_of(site), first);
    // A name added in the first piece, in the middle, at the end: each record holds them all.
    const std::vector<std::string> added = {"pic/a-picture-0.jpg", names[20000] + "-too.jpg",
                                            "pic/zzz.jpg"};
    std::vector<std::string> all = names;
    for (const std::string& name : added) {
        SCOPED_TRACE(name);
        all.push_back(name);
        run({name});
        EXPECT_NE(inode_of_record(), before);
        before = inode_of_record();
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        for (const std::string& each : all)
            ASSERT_TRUE(target.Recorded(each)) << each;
        BString description;
        EXPECT_TRUE(target.KnownSource(source, sourceStat, false, &description));
        EXPECT_STREQ(description.String(), "A description");
    }
    EXPECT_EQ(record_of(site).size(), first.size() + (added[0].size() + 9) +
                                          (added[1].size() + 9) + (added[2].size() + 9));
    // Other bytes of the same length, in the middle: written, not taken for the same.
    std::string picture = tree.File("site/" + names[30000], "a picture");
    struct stat st {};
    ASSERT_EQ(stat(picture.c_str(), &st), 0);
    for (uint64_t digest : {0x1111111111111111ull, 0x2222222222222222ull}) {
        {
            TSiteTarget target;
            ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
            ASSERT_EQ(target.LoadRecord(), B_OK);
            target.Wrote(names[30000], digest, st);
            ASSERT_EQ(target.SaveRecord(), B_OK);
        }
        TSiteTarget target;
        ASSERT_EQ(target.Prepare(site.c_str()), B_OK);
        ASSERT_EQ(target.LoadRecord(), B_OK);
        EXPECT_TRUE(target.Unchanged(names[30000], digest)) << std::hex << digest;
    }
}
