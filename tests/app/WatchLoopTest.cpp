// --watch, run as a user runs it: the real program in a child process, changes made to its
// tree, and the site looked at until it shows them. The waits are bounds against a hang,
// never measures of speed.
#include "tests/TestTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(20);

// murvatek --watch in a child process, its stdout and stderr in files.
class Watching {
public:
    // `before` runs in the child just before the program starts; false ends the child with
    // status 77 instead.
    Watching(const TestTree& tree, std::vector<std::string> args,
             const std::function<bool()>& before = nullptr)
        : fErr(tree.Path("watch.err"))
    {
        args.insert(args.begin(), MURVATEK_BINARY);
        std::string out = tree.Path("watch.out");
        std::string home = "HOME=" + tree.Root();
        fChild = fork();
        if (fChild == 0) {
            if (before && !before())
                _exit(77);
            int in = open("/dev/null", O_RDONLY);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(fErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            char* env[] = {home.data(), const_cast<char*>("TERM=dumb"), nullptr};
            execve(argv[0], argv.data(), env);
            _exit(127);
        }
    }

    ~Watching()
    {
        if (fChild > 0 && !fEnded) {
            kill(fChild, SIGKILL);
            waitpid(fChild, nullptr, 0);
        }
    }

    // Waits until stderr holds `text`; false when it never came, or the program ended.
    bool Says(const std::string& text)
    {
        return Until([&] { return Err().find(text) != std::string::npos || Ended(); }) &&
               Err().find(text) != std::string::npos;
    }

    std::string Err() const { return ReadFile(fErr); }

    // Sends the signal and returns the exit status (-1 when the program did not end by
    // itself: killed, or never ended).
    int Stop(int signal)
    {
        if (!Ended())
            kill(fChild, signal);
        if (!Until([&] { return Ended(); }))
            return -1;
        return WIFEXITED(fStatus) ? WEXITSTATUS(fStatus) : -1;
    }

    bool Ended()
    {
        if (!fEnded && fChild > 0 && waitpid(fChild, &fStatus, WNOHANG) == fChild)
            fEnded = true;
        return fEnded;
    }

    static bool Until(const std::function<bool()>& done)
    {
        auto deadline = Clock::now() + kPatience;
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    std::string fErr;
    pid_t fChild = -1;
    bool fEnded = false;
    int fStatus = 0;
};

struct Stamp {
    ino_t inode = 0;
    long long mtime = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
}

void write_file(const std::string& path, const std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

// Our temporary files (".murvatek-" and six letters), anywhere under the folder.
std::vector<std::string> temporary_files_under(const std::string& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : ListFolder(folder)) {
        std::string path = folder + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const std::string& deeper : temporary_files_under(path))
                found.push_back(deeper);
        } else if (name.rfind(".murvatek-", 0) == 0 && name != ".murvatek-lock" &&
                   name != ".murvatek-manifest") {
            found.push_back(path);
        }
    }
    return found;
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        count++;
    return count;
}

} // namespace

TEST(WatchLoop, KeepsTheSiteCurrentWritingOnlyWhatChanged)
{
    struct Case {
        const char* what;
        const char* target; // below the test's folder
        std::vector<std::string> options;
        // The pages of the root, Rock and Jazz, below the test's folder.
        const char* root;
        const char* rock;
        const char* jazz;
        int signal;
    };
    const Case cases[] = {
        {"a target beside the tree", "site", {}, "site/index.html", "site/srcRock.html",
         "site/srcJazz.html", SIGTERM},
        // What the runs write into the tree must not wake the next run.
        {"a target inside the tree", "src/site", {}, "src/site/index.html",
         "src/site/srcRock.html", "src/site/srcJazz.html", SIGINT},
        {"the tree itself as the target", "src", {}, "src/index.html",
         "src/srcRock.html", "src/srcJazz.html", SIGTERM},
        {"the tree itself, a page in each folder", "src", {"--layout", "tree"},
         "src/index.html", "src/Rock/index.html", "src/Jazz/index.html", SIGINT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestTree tree;
        tree.File("src/Rock/a.txt", "a");
        tree.File("src/Jazz/j.txt", "j");
        tree.File("src/top.txt", "t");
        std::string source = tree.Path("src");
        std::vector<std::string> args = {"--generate", source, "--target", tree.Path(c.target),
                                         "--watch"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Watching watching(tree, args);
        ASSERT_TRUE(watching.Says("murvatek: watching " + source + " for changes; Ctrl+C ends\n"))
            << watching.Err();
        std::string rockPage = tree.Path(c.rock);
        std::string jazzPage = tree.Path(c.jazz);
        std::string rootPage = tree.Path(c.root);
        ASSERT_NE(ReadFile(rockPage).find("a.txt"), std::string::npos);
        Stamp root = stamp_of(rootPage);
        Stamp jazz = stamp_of(jazzPage);

        write_file(source + "/Rock/new.txt", "new");
        std::string added = "murvatek: updated: 1 page and 1 picture written (1 change in " +
                            source + "/Rock)\n";
        ASSERT_TRUE(watching.Says(added)) << watching.Err();
        EXPECT_NE(ReadFile(rockPage).find("new.txt"), std::string::npos);
        // Only the page of the folder that changed was written.
        EXPECT_EQ(stamp_of(jazzPage), jazz);
        EXPECT_EQ(stamp_of(rootPage), root);

        unlink((source + "/Jazz/j.txt").c_str());
        std::string removed = "murvatek: updated: 1 page written, 1 page or picture of earlier "
                              "runs left (1 change in " +
                              source + "/Jazz)\n";
        ASSERT_TRUE(watching.Says(removed)) << watching.Err();
        EXPECT_EQ(ReadFile(jazzPage).find("j.txt"), std::string::npos);

        EXPECT_EQ(watching.Stop(c.signal), 0);
        // One line for each change, and none for what the runs wrote themselves.
        EXPECT_EQ(count_of(watching.Err(), "murvatek: updated:"), 2u) << watching.Err();
        EXPECT_EQ(temporary_files_under(tree.Path(c.target)), std::vector<std::string>{});
    }
}

TEST(WatchLoop, ExcludedEntriesWakeNoRun)
{
    TestTree tree;
    tree.File("src/Rock/a.txt");
    tree.Folder("src/cache");
    std::string source = tree.Path("src");
    Watching watching(tree, {"--generate", source, "--target", tree.Path("site"), "--watch",
                             "--exclude", "cache/", "--exclude", "*.tmp", "--hide-dotfiles"});
    ASSERT_TRUE(watching.Says("for changes; Ctrl+C ends\n")) << watching.Err();
    write_file(source + "/cache/x", "x");
    write_file(source + "/Rock/scratch.tmp", "x");
    write_file(source + "/Rock/.swap", "x");
    write_file(source + "/Rock/b.txt", "b");
    ASSERT_TRUE(watching.Says("(1 change in " + source + "/Rock)\n")) << watching.Err();
    EXPECT_EQ(watching.Stop(SIGTERM), 0);
    EXPECT_EQ(count_of(watching.Err(), "murvatek: updated:"), 1u) << watching.Err();
}

TEST(WatchLoop, ASourceThatGoesIsWaitedForAndEndsWithStatusOne)
{
    TestTree tree;
    tree.File("src/Rock/a.txt");
    std::string source = tree.Path("src");
    Watching watching(tree, {"--generate", source, "--target", tree.Path("site"), "--watch"});
    ASSERT_TRUE(watching.Says("for changes; Ctrl+C ends\n")) << watching.Err();
    ASSERT_EQ(system(("rm -rf '" + source + "'").c_str()), 0);
    EXPECT_TRUE(watching.Says("murvatek: the source folder '" + source +
                              "' is gone; waiting for it to come back (looking again every 30 s)\n"))
        << watching.Err();
    EXPECT_EQ(watching.Stop(SIGTERM), 1);
    // The site stays as the last run left it.
    EXPECT_TRUE(FileExists(tree.Path("site/srcRock.html")));
}

TEST(WatchLoop, WithTooFewWatchesItSaysSoAndStillFollowsWhatItWatches)
{
    TestTree tree;
    tree.File("src/Rock/Old/a.txt");
    std::string source = tree.Path("src");
    // The limit is the user namespace's own: lowered in one of the child's own, it touches no
    // one else.
    Watching watching(tree, {"--generate", source, "--target", tree.Path("site"), "--watch"},
                      [] {
                          if (unshare(CLONE_NEWUSER) != 0)
                              return false;
                          FILE* limit = std::fopen("/proc/sys/user/max_inotify_watches", "w");
                          return limit && std::fputs("1", limit) >= 0 && std::fclose(limit) == 0;
                      });
    if (!watching.Says("for changes; Ctrl+C ends\n") && watching.Stop(SIGKILL) == 77)
        GTEST_SKIP() << "no user namespace of our own to lower the limit in";
    EXPECT_TRUE(watching.Says("murvatek: cannot see every change in " + source +
                              ": the system's limit of inotify watches "
                              "(fs.inotify.max_user_watches) was reached; looking again every "
                              "30 s\n"))
        << watching.Err();
    write_file(source + "/top.txt", "t");
    EXPECT_TRUE(watching.Says("(1 change in " + source + ")\n")) << watching.Err();
    EXPECT_EQ(watching.Stop(SIGTERM), 0);
    EXPECT_EQ(count_of(watching.Err(), "cannot see every change"), 1u) << watching.Err();
}
