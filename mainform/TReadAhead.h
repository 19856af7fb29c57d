// TReadAhead: looks at the files of a folder on worker threads, before their rows are built.
//
// A row needs, for each regular file, a stat, an archive probe and (with icons) an icon picture;
// each costs system calls, and a big tree has tens of thousands of files. The walk hands every
// folder's files over as soon as it has listed them, goes on with the sub-folders, and takes the
// looks when it builds the file rows. The looks are what the row would have read itself a moment
// later; a file that was never handed over, or that a worker has not started on, is looked at by
// the walk itself, so nothing waits on a queue.
#pragma once

#include "platform/support/BString.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unordered_map>
#include <vector>

// What a row of a regular file needs to know of it.
struct TEntryLook {
    status_t statStatus = B_NO_INIT; // of the entry itself, links not followed
    struct stat st {};
    BString description;             // FILE_ID.DIZ, cut as for a row
    int32 iconSide = 0;              // 0: no icon was asked for
    bool iconTracker = false;        // the desktop's icon rather than the entry's own
    status_t iconStatus = B_NO_INIT; // of opening the entry for its icon
    status_t encodeStatus = B_NO_INIT;
    std::vector<uint8> picture;      // the icon as a JPEG picture
};

class TReadAhead {
public:
    using LookFunction = std::function<void(const char* path, TEntryLook* look)>;

    // `workers` threads run `look`; with none, nothing is read ahead.
    TReadAhead(int workers, LookFunction look);
    ~TReadAhead();

    TReadAhead(const TReadAhead&) = delete;
    TReadAhead& operator=(const TReadAhead&) = delete;

    // Hands over the files of one folder; the newest folder is looked at first, since the walk
    // finishes the deepest folder first.
    void Request(std::vector<std::string> paths);
    // The look at `path`: taken from the workers (waiting while one is at it) or made here.
    // False when the path was never handed over.
    bool Take(const std::string& path, TEntryLook* look);
    // Drops what is left of the looks handed over so far for these paths.
    void Forget(const std::vector<std::string>& paths);

private:
    enum State { kQueued, kRunning, kDone };
    struct Item {
        std::string path;
        State state = kQueued;
        bool wanted = true; // still in the index: its look counts as ready once made
        TEntryLook look;
    };
    struct Batch {
        std::vector<Item> items;
        size_t next = 0;
    };

    void Work();
    Item* NextQueued(std::shared_ptr<Batch>* owner);
    void Drop(Item* item);
    // How many idle workers `items` new files can keep busy; the caller holds the lock.
    size_t WorkersToWake(size_t items) const;
    void Wake(size_t workers);
    void WakeWorkers(size_t items);

    // Looks made but not yet taken, at most: the workers wait beyond it, so a huge folder
    // does not fill the memory with looks the walk will only take much later.
    static constexpr size_t kMostReady = 2048;
    // Files a worker claims at a time.
    static constexpr size_t kClaim = 8;

    LookFunction fLook;
    std::mutex fLock;
    std::condition_variable fWake;
    std::condition_variable fDone;
    std::vector<std::shared_ptr<Batch>> fBatches;
    std::unordered_map<std::string, std::pair<std::shared_ptr<Batch>, Item*>> fIndex;
    std::vector<std::thread> fWorkers;
    size_t fReady = 0;
    size_t fIdle = 0;
    const Item* fAwaited = nullptr;
    bool fQuit = false;
};
