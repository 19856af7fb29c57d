// The read-ahead pool: every folder handed over is listed exactly once and every file looked at
// exactly once, by a worker or by the walk; the walk gets the listing and looks it asks for,
// loops end, and the work done ahead of the walk stays bounded.
#include "mainform/TReadAhead.h"

#include "platform/storage/BPath.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A tree that exists only in memory: folder path -> its entries.
struct FakeTree {
    struct Node {
        std::string name;
        bool folder;
        ino_t inode;
    };
    std::map<std::string, std::vector<Node>> folders;
    ino_t nextInode = 100;

    ino_t Add(const std::string& folder, const std::string& name, bool isFolder, ino_t inode = 0)
    {
        if (inode == 0)
            inode = nextInode++;
        folders[folder].push_back(Node{name, isFolder, inode});
        if (isFolder)
            folders[folder + "/" + name];
        return inode;
    }

    // `fanout` folders and `files` files in every folder, `depth` levels below `top`.
    void Grow(const std::string& top, int depth, int fanout, int files)
    {
        folders[top];
        for (int i = 0; depth > 0 && i < fanout; i++) {
            Add(top, "d" + std::to_string(i), true);
            Grow(top + "/d" + std::to_string(i), depth - 1, fanout, files);
        }
        for (int i = 0; i < files; i++)
            Add(top, "f" + std::to_string(i), false);
    }

    void List(const std::string& path, TFolderListing* listing) const
    {
        listing->entries.clear();
        auto it = folders.find(path);
        listing->status = it == folders.end() ? B_ENTRY_NOT_FOUND : B_OK;
        if (it == folders.end())
            return;
        listing->path = path;
        for (const Node& node : it->second) {
            TListedEntry& item = listing->entries.emplace_back();
            item.name = node.name;
            item.path = path + "/" + node.name;
            item.statStatus = B_OK;
            TListedStat st;
            st.st_mode = node.folder ? S_IFDIR : S_IFREG;
            st.st_dev = 1;
            st.st_ino = node.inode;
            item.st = st;
        }
    }
};

// Counts what the pool asks for, and who asked.
struct Recorder {
    explicit Recorder(const FakeTree& fake, std::chrono::microseconds pause = {})
        : tree(fake), delay(pause)
    {
    }

    TReadAhead::ListFunction Lister()
    {
        return [this](const std::string& folder, TFolderListing* listing) {
            Pause();
            tree.List(folder, listing);
            std::lock_guard<std::mutex> guard(lock);
            listed[folder]++;
        };
    }

    TReadAhead::LookFunction Looker()
    {
        return [this](const std::string& path, size_t, TEntryLook* look) {
            Pause();
            look->description = path.c_str();
            look->statStatus = B_OK;
            look->st.st_mode = S_IFREG;
            std::lock_guard<std::mutex> guard(lock);
            looked[path]++;
            made++;
            mostAhead = std::max(mostAhead, made - taken.load());
        };
    }

    void Pause() const
    {
        if (delay.count())
            std::this_thread::sleep_for(delay);
    }

    const FakeTree& tree;
    std::chrono::microseconds delay;
    std::mutex lock;
    std::map<std::string, int> listed;
    std::map<std::string, int> looked;
    long made = 0;
    std::atomic<long> taken{0};
    long mostAhead = 0;
};

// Holds the worker that gets to a task until another task is done, and tells who did that.
struct Hold {
    // On the held thread: waits (5 s at most) until Done().
    void Here()
    {
        std::unique_lock<std::mutex> guard(lock);
        held = true;
        changed.notify_all();
        waitedInVain = !changed.wait_for(guard, std::chrono::seconds(5), [&] { return done; });
    }
    // On the thread that did the other task.
    void Done()
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        doneBy = std::this_thread::get_id();
        changed.notify_all();
    }
    bool WaitUntilHeld()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(5), [&] { return held; });
    }
    // Checked once the held task was taken.
    void ExpectDoneByThisThread()
    {
        std::lock_guard<std::mutex> guard(lock);
        EXPECT_FALSE(waitedInVain) << "the held worker waited for nothing";
        EXPECT_TRUE(done);
        EXPECT_EQ(doneBy, std::this_thread::get_id());
    }

    std::mutex lock;
    std::condition_variable changed;
    bool held = false, done = false, waitedInVain = false;
    std::thread::id doneBy;
};

// Walks the tree as the generator does: a folder's sub-folders depth first, then its files.
// Checks every listing and look it gets; returns the files it saw.
int walk(TReadAhead& pool, const FakeTree& tree, const TReadAhead::FolderRef& folder,
         const std::string& path, Recorder& recorder)
{
    TFolderListing& listing = pool.Listing(folder);
    EXPECT_EQ(listing.status, B_OK) << path;
    EXPECT_EQ(listing.entries.size(), tree.folders.at(path).size()) << path;
    int files = 0;
    for (size_t i = 0; i < listing.entries.size(); i++) {
        if (!listing.entries[i].IsFolder())
            continue;
        TReadAhead::FolderRef sub = pool.SubFolder(folder, i);
        EXPECT_TRUE(sub) << path << " entry " << i;
        if (sub)
            files += walk(pool, tree, sub, listing.entries[i].path, recorder);
    }
    for (size_t i = 0; i < listing.entries.size(); i++) {
        TEntryLook look;
        bool isFile = listing.entries[i].MayBeFile();
        EXPECT_EQ(pool.TakeLook(folder, i, &look), isFile) << path << " entry " << i;
        if (!isFile)
            continue;
        recorder.taken++;
        EXPECT_STREQ(look.description.String(), listing.entries[i].path.str().c_str());
        files++;
    }
    pool.Forget(folder);
    return files;
}

TReadAhead::FolderRef adopt_top(TReadAhead& pool, const FakeTree& tree, const std::string& top)
{
    TFolderListing listing;
    tree.List(top, &listing);
    return pool.Adopt(std::move(listing), {{1, 1}});
}

} // namespace

TEST(ReadAhead, EveryFolderAndFileIsDoneOnceAndTakenWhole)
{
    FakeTree tree;
    tree.Grow("/top", 3, 4, 20); // 85 folders, 1700 files
    const int kFiles = 20 * (1 + 4 + 16 + 64);
    for (int workers : {1, 4}) {
        for (int delay : {0, 30}) {
            Recorder recorder(tree, std::chrono::microseconds(delay));
            {
                TReadAhead pool(workers, recorder.Lister(), recorder.Looker());
                ASSERT_TRUE(pool.Enabled());
                TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
                EXPECT_EQ(walk(pool, tree, top, "/top", recorder), kFiles);
            }
            EXPECT_EQ(recorder.listed.size(), tree.folders.size() - 1) << "all but the top";
            for (const auto& [path, count] : recorder.listed)
                EXPECT_EQ(count, 1) << path;
            EXPECT_EQ(recorder.looked.size(), size_t(kFiles));
            for (const auto& [path, count] : recorder.looked)
                EXPECT_EQ(count, 1) << path;
        }
    }
}

// Two workers take work at first; each time the walk waits long for one (as for a disk), one
// more joins them, and everything is still done once.
TEST(ReadAhead, MoreWorkersJoinWhileTheWalkWaitsLong)
{
    FakeTree tree;
    tree.Grow("/top", 3, 3, 4); // 40 folders, 160 files
    Recorder recorder(tree, std::chrono::microseconds(3000));
    {
        TReadAhead pool(6, recorder.Lister(), recorder.Looker());
        EXPECT_EQ(pool.Active(), TReadAhead::kFirstActive);
        TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
        EXPECT_EQ(walk(pool, tree, top, "/top", recorder), 160);
        EXPECT_GT(pool.Active(), TReadAhead::kFirstActive);
    }
    EXPECT_EQ(recorder.listed.size(), tree.folders.size() - 1) << "all but the top";
    for (const auto& [path, count] : recorder.listed)
        EXPECT_EQ(count, 1) << path;
    EXPECT_EQ(recorder.looked.size(), 160u);
    for (const auto& [path, count] : recorder.looked)
        EXPECT_EQ(count, 1) << path;
}

TEST(ReadAhead, AFolderAlreadyOnTheWayDownIsNotHandedOver)
{
    FakeTree tree;
    tree.folders["/top"];
    ino_t a = tree.Add("/top", "a", true);
    tree.Add("/top/a", "b", true);
    // b holds a link back to a, and one to the top (inode 1 on device 1).
    tree.Add("/top/a/b", "up", true, a);
    tree.Add("/top/a/b", "top", true, 1);
    tree.Add("/top/a/b", "file", false);
    Recorder recorder(tree);
    TReadAhead pool(3, recorder.Lister(), recorder.Looker());
    TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
    pool.Listing(top);
    TReadAhead::FolderRef folderA = pool.SubFolder(top, 0);
    ASSERT_TRUE(folderA);
    pool.Listing(folderA);
    TReadAhead::FolderRef folderB = pool.SubFolder(folderA, 0);
    ASSERT_TRUE(folderB);
    TFolderListing& listing = pool.Listing(folderB);
    ASSERT_EQ(listing.entries.size(), 3u);
    EXPECT_FALSE(pool.SubFolder(folderB, 0)) << "a loop back to a";
    EXPECT_FALSE(pool.SubFolder(folderB, 1)) << "a loop back to the top";
    TEntryLook look;
    EXPECT_TRUE(pool.TakeLook(folderB, 2, &look));
    pool.Forget(top);
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.listed.size(), 2u);
    EXPECT_EQ(recorder.listed.count("/top/a/b/up"), 0u);
}

// A link beside the folder it leads to: the walk walks the folder under the first of the two
// names only, so only that one is listed ahead, whichever of the two is the link.
TEST(ReadAhead, AFolderAndALinkBesideItAreHandedOverOnceUnderTheFirstName)
{
    FakeTree tree;
    tree.folders["/top"];
    ino_t shared = tree.Add("/top", "a", true);
    tree.Add("/top/a", "file", false);
    tree.Add("/top", "b", true, shared);
    tree.Add("/top", "c", true);
    tree.Add("/top", "d", true, shared);
    Recorder recorder(tree);
    {
        TReadAhead pool(2, recorder.Lister(), recorder.Looker());
        TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
        TReadAhead::FolderRef a = pool.SubFolder(top, 0);
        ASSERT_TRUE(a);
        EXPECT_FALSE(pool.SubFolder(top, 1)) << "b leads to a";
        EXPECT_TRUE(pool.SubFolder(top, 2)) << "c is a folder of its own";
        EXPECT_FALSE(pool.SubFolder(top, 3)) << "d leads to a";
        EXPECT_EQ(pool.Listing(a).entries.size(), 1u);
        pool.Forget(top);
    }
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.listed.count("/top/b"), 0u);
    EXPECT_EQ(recorder.listed.count("/top/d"), 0u);
    EXPECT_EQ(recorder.listed.count("/top/a"), 1u);
}

TEST(ReadAhead, WithoutWorkersNothingIsHandedOver)
{
    FakeTree tree;
    tree.Grow("/top", 2, 2, 3);
    Recorder recorder(tree);
    TReadAhead pool(0, recorder.Lister(), recorder.Looker());
    EXPECT_FALSE(pool.Enabled());
    TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
    EXPECT_EQ(pool.Listing(top).entries.size(), 5u) << "the walk's own listing is kept";
    EXPECT_FALSE(pool.SubFolder(top, 0));
    TEntryLook look;
    EXPECT_FALSE(pool.TakeLook(top, 2, &look));
    EXPECT_TRUE(recorder.listed.empty());
    EXPECT_TRUE(recorder.looked.empty());
}

// With the lone worker at a folder's listing, the walk waiting for it does the work queued
// ahead itself: here the worker's listing goes on only once the next folder is listed.
TEST(ReadAhead, AWalkWaitingForALoneWorkerDoesTheWorkQueuedAhead)
{
    FakeTree tree;
    tree.folders["/top"];
    tree.Add("/top", "slow", true);
    tree.Add("/top", "next", true);
    Hold hold;
    auto lister = [&](const std::string& folder, TFolderListing* listing) {
        if (folder == "/top/slow")
            hold.Here();
        tree.List(folder, listing);
        if (folder == "/top/next")
            hold.Done();
    };
    Recorder recorder(tree);
    TReadAhead pool(1, lister, recorder.Looker());
    TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
    ASSERT_EQ(pool.Listing(top).entries.size(), 2u);
    TReadAhead::FolderRef slow = pool.SubFolder(top, 0);
    ASSERT_TRUE(slow);
    // The worker takes the first sub-folder first.
    ASSERT_TRUE(hold.WaitUntilHeld());
    EXPECT_EQ(pool.Listing(slow).status, B_OK);
    hold.ExpectDoneByThisThread();
    pool.Forget(top);
}

TEST(ReadAhead, AWalkWaitingForAChunkLooksAtTheFoldersNextChunksItself)
{
    // A folder of four chunks of files; the lone worker is held at the first file of the
    // first chunk until somebody looks at the second chunk.
    FakeTree tree;
    tree.Grow("/top", 0, 0, 100);
    Hold hold;
    Recorder recorder(tree);
    TReadAhead::LookFunction record = recorder.Looker();
    auto looker = [&](const std::string& path, size_t listed, TEntryLook* look) {
        const std::string& name = path;
        if (name == "/top/f0")
            hold.Here();
        record(path, listed, look);
        if (name == "/top/f32")
            hold.Done();
    };
    TReadAhead pool(1, recorder.Lister(), looker);
    TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
    ASSERT_TRUE(hold.WaitUntilHeld());
    for (size_t i = 0; i < 100; i++) {
        TEntryLook look;
        ASSERT_TRUE(pool.TakeLook(top, i, &look));
        EXPECT_EQ(std::string(look.description.String()), "/top/f" + std::to_string(i));
    }
    hold.ExpectDoneByThisThread();
    std::lock_guard<std::mutex> guard(recorder.lock);
    EXPECT_EQ(recorder.looked.size(), 100u);
    for (const auto& [path, times] : recorder.looked)
        EXPECT_EQ(times, 1) << path;
    pool.Forget(top);
}

TEST(ReadAhead, ClosingWithWorkLeftEndsAtOnce)
{
    FakeTree tree;
    tree.Grow("/top", 1, 1, 5000);
    Recorder recorder(tree, std::chrono::microseconds(200));
    {
        TReadAhead pool(2, recorder.Lister(), recorder.Looker());
        adopt_top(pool, tree, "/top");
    }
    // The workers stop at their next task instead of finishing the folder.
    EXPECT_LT(recorder.looked.size(), 5000u);
}

TEST(ReadAhead, WorkAheadOfTheWalkStaysBounded)
{
    // A slow walk over a tree much bigger than what may wait for it: the workers stop when
    // enough is ready and go on as the walk takes it, and the walk never waits for a queue.
    FakeTree tree;
    tree.Grow("/top", 2, 10, 150); // 111 folders, 16650 files
    Recorder recorder(tree);
    {
        TReadAhead pool(4, recorder.Lister(), recorder.Looker());
        TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(walk(pool, tree, top, "/top", recorder), 16650);
    }
    // At most the limit, a chunk of 32 looks under way on each worker, and the chunk the walk
    // took whole (it counts as taken at once) and is still going through.
    EXPECT_LE(recorder.mostAhead, 8192 + 4 * 32 + 32);
    EXPECT_GT(recorder.mostAhead, 1000) << "the workers did run ahead";
}

TEST(ReadAhead, ForgottenFoldersAreNeverListed)
{
    FakeTree tree;
    tree.Grow("/top", 4, 6, 2);
    Recorder recorder(tree, std::chrono::microseconds(100));
    TReadAhead pool(1, recorder.Lister(), recorder.Looker());
    TReadAhead::FolderRef top = adopt_top(pool, tree, "/top");
    pool.Forget(top);
    size_t listedThen;
    {
        std::lock_guard<std::mutex> guard(recorder.lock);
        listedThen = recorder.listed.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> guard(recorder.lock);
    // At most the one listing under way when the tree was forgotten.
    EXPECT_LE(recorder.listed.size(), listedThen + 1);
}
