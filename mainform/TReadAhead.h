// TReadAhead: lists folders and looks at their files on worker threads, ahead of the walk.
//
// A page needs its folder's listing, a look at every entry that may be a folder, and for each
// regular file a stat, an archive probe and (with icons) an icon picture; each costs system
// calls, and a big tree has thousands of folders and tens of thousands of files. The walk goes
// depth first; the workers go the same way in front of it. Every folder handed over is listed
// by a worker, which then hands over its sub-folders (the first of them to be listed next) and
// the looks at its files, in chunks, the first chunk first. So the workers keep to the
// part of the tree the walk reaches next, and the walk takes listings and looks as it gets
// there. What a worker has not started on, the walk makes itself: it waits only for work under
// way, never for a queue. A folder already on the way down to it is never handed over again,
// so a link that loops ends here as it ends in the walk.
// Only a few of the workers take work at first: from a warm cache the listings and looks cost
// processor time alone, and more workers only meet at the locks. Each time the walk waits long
// for a listing or a look (the disk, not the processor), one more joins them, up to all.
#pragma once

#include "mainform/TFolderReader.h"
#include "platform/support/BString.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

class TReadAhead {
public:
    using ListFunction = std::function<void(const std::string& folder, TFolderListing* listing)>;
    // `listed`: how many entries the file's folder has.
    using LookFunction =
        std::function<void(const std::string& path, size_t listed, TEntryLook* look)>;
    // A folder handed over; the walk keeps it while it walks the folder.
    struct Folder;
    using FolderRef = std::shared_ptr<Folder>;
    using Inode = std::pair<dev_t, ino_t>;

    // `workers` threads run `list` and `look`; with none, nothing is read ahead.
    TReadAhead(int workers, ListFunction list, LookFunction look);
    ~TReadAhead();

    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    bool Enabled() const { return !fWorkers.empty(); }
    // How many workers take work now (kFirstActive at first, at most all of them).
    size_t Active();
    static constexpr size_t kFirstActive = 2;
    // A wait of the walk this long is one for the disk.
    static constexpr std::chrono::microseconds kLongWait{1000};

    // Hands over the sub-folders and files of a folder the walk listed itself. `above` holds
    // the folders from the top of the walk down to this one, itself included.
    FolderRef Adopt(TFolderListing listing, std::vector<Inode> above);
    // The folder's listing: taken from the workers (waiting while one is at it) or made here.
    TFolderListing& Listing(const FolderRef& folder);
    // The sub-folder at `index` of the listing as it was handed over; null when it was not
    // (no folder, or one already on the way down).
    FolderRef SubFolder(const FolderRef& folder, size_t index);
    // The look at the file at `index` of the listing: taken or made here. False when the
    // entry was not handed over as a file.
    bool TakeLook(const FolderRef& folder, size_t index, TEntryLook* look);
    // Folders and files whose paths are longer than this are left to the walk, which reaches
    // them by descriptor.
    static constexpr size_t kLongestPath = 3800;
    // Drops what is left of the folder and of everything handed over below it.
    void Forget(const FolderRef& folder);

private:
    enum State { kQueued, kRunning, kDone, kTaken };
    struct Way {
        Inode inode;
        std::shared_ptr<const Way> up;
    };
    struct Task {
        FolderRef folder;
        int32 chunk; // -1: the listing
    };

    // Does a task taken off the stack; the lock is held on the way in and out, left meanwhile.
    void Run(std::unique_lock<std::mutex>& lock, Task& task, std::vector<Task>* plan,
             std::vector<TEntryLook>* looks);
    // Works out from a folder's new listing which of its sub-folders and files are handed
    // over; the tasks come in the order they are pushed, so the last is done first.
    void Plan(const FolderRef& folder, std::vector<Task>* tasks);
    // Pushes a listed folder's tasks; the caller holds the lock. How many workers to wake.
    size_t Publish(std::vector<Task>& tasks);
    void LookAtChunk(Folder& folder, size_t chunk, std::vector<TEntryLook>* looks);
    // Lists the folder through fList, the listing told where the folder was found.
    void List(Folder& folder);
    // What forgotten folders held, freed by whoever forgot them once the lock is left.
    struct Gone {
        std::vector<FolderRef> folders;
        std::vector<TFolderListing> listings;
        std::vector<std::vector<std::vector<TEntryLook>>> looks;
        bool Empty() const { return folders.empty() && listings.empty() && looks.empty(); }
    };
    static constexpr size_t kMostGone = 256;
    void ForgetLocked(Folder& folder, Gone* gone);
    Gone fGone;
    bool Fits(const Task& task) const;
    void Release(size_t& ready, size_t most, size_t count);
    void WakeFor(size_t workers);
    // After the walk waited since `began`: one more worker takes work when it was long.
    // The caller holds the lock.
    void Waited(std::chrono::steady_clock::time_point began);
    void Work(size_t index);

    // Entries listed, and files looked at, but not yet taken, at most: the workers wait
    // beyond it, so a huge tree does not fill the memory with work the walk will only reach
    // much later.
    static constexpr size_t kMostListed = 32768;
    static constexpr size_t kMostLooks = 8192;
    // Files looked at in one go: a worker meets the others at the lock once per chunk, so a
    // chunk must be big enough for the looks to outweigh the meeting (8 was measurably slower).
    static constexpr size_t kChunk = 32;

    // Listed folders left open for the walk (THeldFolder), and how many may be: a few of the
    // descriptors the process may have.
    std::shared_ptr<std::atomic<int>> fHeld = std::make_shared<std::atomic<int>>(0);
    int fMostHeld = 0;

    ListFunction fList;
    LookFunction fLook;
    std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fDone;
    // Workers at or past fActive wait here until they take work too.
    std::condition_variable fSpare;
    size_t fActive = 0;
    std::vector<Task> fTasks; // a stack: the newest first
    std::vector<std::thread> fWorkers;
    size_t fReadyListed = 0;
    size_t fReadyLooks = 0;
    size_t fIdle = 0;
    bool fAwaiting = false;
    // What the walk waits for while fAwaiting: a folder's listing (chunk -1) or a chunk of its
    // looks.
    const Folder* fAwaitedFolder = nullptr;
    int32 fAwaitedChunk = -1;
    bool fQuit = false;
};
