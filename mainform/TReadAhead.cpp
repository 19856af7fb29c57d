// The read-ahead: listings and looks made on worker threads, in front of the walk.
#include "mainform/TReadAhead.h"


#include <algorithm>
#include <pthread.h>
#include <sys/resource.h>
#include <system_error>

struct TReadAhead::Folder {
    std::string path;         // what is listed
    // The folders from the top of the walk down to this one, this one first; shared with
    // every folder below, so a deep tree costs a link per folder and not a copy of the way.
    std::shared_ptr<const Way> above;
    State state = kQueued;
    bool forgotten = false;
    TFolderListing listing;
    // Filled with the listing, before anybody else may look at the folder.
    // The sub-folders handed over, by their entries' places in the listing, in order.
    std::vector<std::pair<uint32_t, FolderRef>> subFolders;
    std::vector<int32> lookOf;         // by entry: its look, or -1
    std::vector<uint32_t> lookEntry;   // by look: its entry
    // By chunk: its looks once made, let go of once the walk is past the chunk, so a folder
    // of a million files holds the looks ahead of the walk and not one for every file.
    std::vector<std::vector<TEntryLook>> looks;
    std::vector<State> chunks;
    std::vector<bool> taken; // by look
    // By chunk: the walk took the whole chunk at once, so its looks are the walk's alone and
    // need no lock. Only the walk's thread touches it once the folder is listed.
    std::vector<bool> owned;
    // The first chunk whose looks the walk may still take (the walk's thread only).
    size_t walkChunk = 0;
};

namespace {

// What a listing made by a worker counts for until the walk takes it.
size_t weight_of(const TFolderListing& listing)
{
    return listing.entries.size() + 1;
}

} // namespace

void TReadAhead::List(Folder& f)
{
    // The device of the folder it was found in, the way down's next step.
    if (f.above && f.above->up)
        f.listing.parentDevice = f.above->up->inode.first;
    // The folder stays open for the walk, which then need not open it, while few are held.
    if (fHeld->load(std::memory_order_relaxed) < fMostHeld)
        f.listing.holdCount = fHeld;
    fList(f.path, &f.listing);
    f.listing.holdCount.reset();
}

bool TReadAhead::Fits(const Task& task) const
{
    // Listings and looks have limits of their own: one huge folder listed ahead must not
    // keep the workers from the looks the walk needs next, nor the other way round.
    return task.chunk < 0 ? fReadyListed < kMostListed : fReadyLooks < kMostLooks;
}

TReadAhead::TReadAhead(int workers, ListFunction list, LookFunction look)
    : fList(std::move(list)), fLook(std::move(look))
{
    // Up to 256, from what the process may have beyond the 256 the walk may keep open itself
    // and a few for everything else: none under a limit of 256 or less.
    struct rlimit files {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 256)
        fMostHeld = int(std::min<rlim_t>((files.rlim_cur - 256) / 3, 256));
    // A machine that refuses more threads gets fewer workers; with none the walk does every
    // listing and look itself.
    fActive = std::min(size_t(std::max(workers, 0)), kFirstActive);
    for (int i = 0; i < workers; i++) {
        try {
            fWorkers.emplace_back([this, i] {
                pthread_setname_np(pthread_self(), "murvatek look");
                Work(size_t(i));
            });
        } catch (const std::system_error&) {
            break;
        }
    }
}

TReadAhead::~TReadAhead()
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        fQuit = true;
    }
    fWake.notify_all();
    fSpare.notify_all();
    for (std::thread& worker : fWorkers)
        worker.join();
}

void TReadAhead::Plan(const FolderRef& folder, std::vector<Task>* tasks)
{
    // Runs before the folder counts as listed, so nobody else touches it meanwhile.
    Folder& f = *folder;
    const std::vector<TListedEntry>& entries = f.listing.entries;
    f.subFolders.clear();
    f.lookOf.assign(entries.size(), -1);
    // A link to a sibling folder (the usual kind) and the sibling are one folder, which the
    // walk walks under the first of the two names and only names under the other: it is
    // handed over once, under the first.
    std::vector<Inode> linked;
    for (const TListedEntry& item : entries) {
        if (!item.path.empty() && item.IsFolder())
            linked.emplace_back(item.st->st_dev, item.st->st_ino);
    }
    std::sort(linked.begin(), linked.end());
    std::vector<bool> handed(linked.size(), false); // by the first place of an inode in `linked`
    for (size_t i = 0; i < entries.size(); i++) {
        const TListedEntry& item = entries[i];
        size_t length =
            item.path.empty() ? f.listing.path.size() + 1 + item.name.size() : item.path.size();
        if (length > kLongestPath)
            continue;
        if (item.IsFolder()) {
            Inode inode{item.st->st_dev, item.st->st_ino};
            bool onTheWay = false;
            for (const Way* way = f.above.get(); way && !onTheWay; way = way->up.get())
                onTheWay = way->inode == inode;
            if (onTheWay)
                continue;
            auto at = std::lower_bound(linked.begin(), linked.end(), inode);
            if (at != linked.end() && *at == inode) {
                size_t place = size_t(at - linked.begin());
                if (handed[place])
                    continue;
                handed[place] = true;
            }
            auto sub = std::make_shared<Folder>();
            sub->path = entry_path(f.listing.path, item);
            sub->above = std::make_shared<const Way>(Way{inode, f.above});
            f.subFolders.emplace_back(uint32_t(i), std::move(sub));
        } else if (item.MayBeFile()) {
            f.lookOf[i] = int32(f.lookEntry.size());
            f.lookEntry.push_back(uint32_t(i));
        }
    }
    // Files the lister looked at already are done: their looks wait for the walk.
    bool looked = f.listing.looked && f.listing.looks.size() == f.lookEntry.size();
    size_t chunks = (f.lookEntry.size() + kChunk - 1) / kChunk;
    f.looks.assign(chunks, {});
    if (looked) {
        for (size_t c = 0; c < chunks; c++)
            f.looks[c].resize(std::min(kChunk, f.lookEntry.size() - c * kChunk));
    }
    if (f.listing.looked) {
        std::vector<TEntryLook> made = std::move(f.listing.looks);
        f.listing.looks = std::vector<TEntryLook>();
        f.listing.looked = false;
        if (looked) {
            // By entry in the listing; the looks here are by look, the entries' order alike.
            size_t next = 0;
            for (size_t i = 0; i < entries.size(); i++) {
                if (!entries[i].MayBeFile())
                    continue;
                if (f.lookOf[i] >= 0) {
                    size_t which = size_t(f.lookOf[i]);
                    f.looks[which / kChunk][which % kChunk] = std::move(made[next]);
                }
                else
                    looked = false; // a path too long: the walk looks at it itself
                next++;
            }
        }
    }
    f.taken.assign(f.lookEntry.size(), false);
    if (!looked)
        f.looks.assign(chunks, {});
    f.chunks.assign(chunks, looked ? kDone : kQueued);
    f.owned.assign(f.chunks.size(), false);
    // The files are needed once the sub-folders are done, so they lie below them; within
    // each kind, the first is on top.
    tasks->clear();
    for (size_t c = f.chunks.size(); c-- > 0 && !looked;)
        tasks->push_back(Task{folder, int32(c)});
    for (size_t i = f.subFolders.size(); i-- > 0;)
        tasks->push_back(Task{f.subFolders[i].second, -1});
}

size_t TReadAhead::Publish(std::vector<Task>& tasks)
{
    for (Task& task : tasks)
        fTasks.push_back(std::move(task));
    size_t wake = std::min(fIdle, tasks.size());
    tasks.clear();
    return wake;
}

void TReadAhead::WakeFor(size_t workers)
{
    // Woken after the lock is left: a worker woken while the lock is held would only wait
    // for it again.
    if (workers >= fWorkers.size()) {
        fWake.notify_all();
        return;
    }
    for (size_t i = 0; i < workers; i++)
        fWake.notify_one();
}

void TReadAhead::LookAtChunk(Folder& folder, size_t chunk, std::vector<TEntryLook>* looks)
{
    size_t first = chunk * kChunk;
    size_t end = std::min(first + kChunk, folder.lookEntry.size());
    looks->assign(end - first, TEntryLook());
    for (size_t i = first; i < end; i++) {
        const TListedEntry& entry = folder.listing.entries[folder.lookEntry[i]];
        std::string path = entry_path(folder.listing.path, entry);
        entry.Brief(&(*looks)[i - first]);
        fLook(path, folder.listing.entries.size(), &(*looks)[i - first]);
    }
}

void TReadAhead::Release(size_t& ready, size_t most, size_t count)
{
    // The caller holds the lock. The workers wait only when a limit is reached: they are woken
    // once a sixteenth of it is taken again, all at once, and not as each look is taken.
    size_t low = most - most / 16;
    bool wasAbove = ready > low;
    ready -= std::min(ready, count);
    if (wasAbove && ready <= low)
        fWake.notify_all();
}

size_t TReadAhead::Active()
{
    std::lock_guard<std::mutex> lock(fLock);
    return std::min(fActive, fWorkers.size());
}

void TReadAhead::Waited(std::chrono::steady_clock::time_point began)
{
    if (fActive < fWorkers.size() && std::chrono::steady_clock::now() - began >= kLongWait) {
        fActive++;
        fSpare.notify_all();
    }
}

void TReadAhead::Work(size_t index)
{
    std::unique_lock<std::mutex> lock(fLock);
    std::vector<Task> plan;
    std::vector<TEntryLook> looks;
    // A worker past those that take work waits until the walk wants it.
    fSpare.wait(lock, [&] { return fQuit || index < fActive; });
    for (;;) {
        auto ready = [&] { return fQuit || (!fTasks.empty() && Fits(fTasks.back())); };
        if (!ready() && !fGone.Empty()) {
            // Nothing to do: what forgotten folders held is freed meanwhile.
            Gone gone = std::move(fGone);
            fGone = Gone();
            lock.unlock();
            gone = Gone();
            lock.lock();
            continue;
        }
        if (!ready()) {
            fIdle++;
            fWake.wait(lock, ready);
            fIdle--;
        }
        if (fQuit)
            return;
        Task task = std::move(fTasks.back());
        fTasks.pop_back();
        Run(lock, task, &plan, &looks);
    }
}

void TReadAhead::Run(std::unique_lock<std::mutex>& lock, Task& task, std::vector<Task>* plan,
                     std::vector<TEntryLook>* looks)
{
    Folder& f = *task.folder;
    if (f.forgotten)
        return;
    size_t wake = 0;
    if (task.chunk < 0) {
        if (f.state != kQueued)
            return;
        f.state = kRunning;
        lock.unlock();
        List(f);
        Plan(task.folder, plan);
        lock.lock();
        f.state = kDone;
        if (f.forgotten) {
            f.listing = TFolderListing();
            f.subFolders.clear();
            f.looks.clear();
            plan->clear();
        } else {
            fReadyListed += weight_of(f.listing);
            if (!f.chunks.empty() && f.chunks[0] == kDone)
                fReadyLooks += f.lookEntry.size();
            wake = Publish(*plan);
        }
    } else {
        size_t chunk = size_t(task.chunk);
        if (f.chunks[chunk] != kQueued)
            return;
        f.chunks[chunk] = kRunning;
        lock.unlock();
        LookAtChunk(f, chunk, looks);
        lock.lock();
        f.chunks[chunk] = kDone;
        if (!f.forgotten) {
            fReadyLooks += looks->size();
            f.looks[chunk] = std::move(*looks);
        }
        *looks = std::vector<TEntryLook>();
    }
    // Waking costs a system call: only when the walk waits, and for this very task (the
    // walk waits for one listing or one chunk at a time; woken for every other task
    // finished meanwhile, it would only go back to sleep).
    if (fAwaiting && fAwaitedFolder == &f && fAwaitedChunk == task.chunk)
        fDone.notify_all();
    if (wake > 0) {
        lock.unlock();
        WakeFor(wake);
        lock.lock();
    }
}

TReadAhead::FolderRef TReadAhead::Adopt(TFolderListing listing, std::vector<Inode> above)
{
    auto folder = std::make_shared<Folder>();
    for (const Inode& inode : above)
        folder->above = std::make_shared<const Way>(Way{inode, folder->above});
    folder->listing = std::move(listing);
    folder->state = kTaken;
    if (!Enabled())
        return folder;
    std::vector<Task> plan;
    Plan(folder, &plan);
    size_t wake;
    {
        std::lock_guard<std::mutex> lock(fLock);
        wake = Publish(plan);
    }
    WakeFor(wake);
    return folder;
}

TFolderListing& TReadAhead::Listing(const FolderRef& folder)
{
    Folder& f = *folder;
    std::unique_lock<std::mutex> lock(fLock);
    if (f.state == kQueued) {
        f.state = kTaken;
        lock.unlock();
        List(f);
        std::vector<Task> plan;
        Plan(folder, &plan);
        // Looks the lister made here are the walk's own: they never counted as ready.
        if (!f.chunks.empty() && f.chunks[0] == kDone)
            std::fill(f.taken.begin(), f.taken.end(), true);
        lock.lock();
        size_t wake = Publish(plan);
        lock.unlock();
        WakeFor(wake);
        return f.listing;
    }
    // While a lone worker lists it, the walk does what is queued ahead rather than sit idle:
    // on two processors that worker is at times the only one at work. (With more workers the
    // queue is theirs: the walk, at a long task, would only come back to its folder late.)
    std::vector<Task> plan;
    std::vector<TEntryLook> looks;
    while (f.state == kRunning && fWorkers.size() == 1 && !fTasks.empty() &&
           Fits(fTasks.back())) {
        Task task = std::move(fTasks.back());
        fTasks.pop_back();
        Run(lock, task, &plan, &looks);
    }
    if (f.state == kRunning) {
        fAwaiting = true;
        fAwaitedFolder = &f;
        fAwaitedChunk = -1;
        auto began = std::chrono::steady_clock::now();
        fDone.wait(lock, [&] { return f.state != kRunning; });
        Waited(began);
        fAwaiting = false;
    }
    if (f.state == kDone) {
        f.state = kTaken;
        Release(fReadyListed, kMostListed, weight_of(f.listing));
    }
    return f.listing;
}

TReadAhead::FolderRef TReadAhead::SubFolder(const FolderRef& folder, size_t index)
{
    // Read by the walk only after it took the listing, which was planned before.
    if (!folder)
        return nullptr;
    const auto& subs = folder->subFolders;
    auto found = std::lower_bound(subs.begin(), subs.end(), index,
                                  [](const auto& sub, size_t at) { return sub.first < at; });
    return found != subs.end() && found->first == index ? found->second : nullptr;
}

bool TReadAhead::TakeLook(const FolderRef& folder, size_t index, TEntryLook* look)
{
    if (!folder || index >= folder->lookOf.size() || folder->lookOf[index] < 0)
        return false;
    Folder& f = *folder;
    size_t which = size_t(f.lookOf[index]);
    size_t chunk = which / kChunk;
    auto take = [&] {
        // The walk is past the chunks before this one: the looks of those it took go (one it
        // never took may still be a worker's).
        for (; f.walkChunk < chunk; f.walkChunk++) {
            if (f.owned[f.walkChunk])
                std::vector<TEntryLook>().swap(f.looks[f.walkChunk]);
        }
        *look = std::move(f.looks[chunk][which - chunk * kChunk]);
        return true;
    };
    // The walk goes through a chunk's files one after another: the lock is met once a chunk.
    if (chunk < f.owned.size() && f.owned[chunk])
        return take();
    // A chunk nobody started on becomes the walk's own; the caller holds the lock.
    auto claim = [&f](size_t c) {
        f.chunks[c] = kTaken;
        for (size_t i = c * kChunk, last = std::min(i + kChunk, f.taken.size()); i < last; i++)
            f.taken[i] = true;
        f.owned[c] = true;
    };
    std::unique_lock<std::mutex> lock(fLock);
    size_t end = std::min((chunk + 1) * kChunk, f.taken.size());
    if (f.chunks[chunk] == kQueued) {
        // Nobody has started on it: the walk looks at the whole chunk itself, since it needs
        // the rest of it next.
        claim(chunk);
        lock.unlock();
        LookAtChunk(f, chunk, &f.looks[chunk]);
        return take();
    }
    // While a worker is at it, the walk looks at the next chunks of the folder that nobody
    // started on, which it needs right after, rather than sit idle: in a folder of thousands
    // of files on two processors, the one worker and the walk are all there is to look.
    for (size_t next = chunk + 1; f.chunks[chunk] == kRunning && next < f.chunks.size(); next++) {
        if (f.chunks[next] != kQueued)
            continue;
        claim(next);
        lock.unlock();
        LookAtChunk(f, next, &f.looks[next]);
        lock.lock();
    }
    if (f.chunks[chunk] == kRunning) {
        fAwaiting = true;
        fAwaitedFolder = &f;
        fAwaitedChunk = int32(chunk);
        auto began = std::chrono::steady_clock::now();
        fDone.wait(lock, [&] { return f.chunks[chunk] != kRunning; });
        Waited(began);
        fAwaiting = false;
    }
    size_t fresh = 0;
    for (size_t i = chunk * kChunk; i < end; i++) {
        if (!f.taken[i]) {
            f.taken[i] = true;
            fresh++;
        }
    }
    if (f.chunks[chunk] == kDone && fresh > 0)
        Release(fReadyLooks, kMostLooks, fresh);
    f.owned[chunk] = true;
    return take();
}

void TReadAhead::ForgetLocked(Folder& f, Gone* gone)
{
    if (f.forgotten)
        return;
    f.forgotten = true;
    // Queued, it is never started; under way, the worker finds it forgotten and drops its
    // work. Either way nothing below it was handed over yet.
    if (f.state == kQueued || f.state == kRunning)
        return;
    if (f.state == kDone) {
        Release(fReadyListed, kMostListed, weight_of(f.listing));
        f.state = kTaken;
    }
    for (size_t c = 0; c < f.chunks.size(); c++) {
        if (f.chunks[c] != kDone)
            continue;
        size_t end = std::min((c + 1) * kChunk, f.taken.size());
        for (size_t i = c * kChunk; i < end; i++) {
            if (!f.taken[i])
                Release(fReadyLooks, kMostLooks, 1);
            f.taken[i] = true;
        }
    }
    for (const auto& [index, sub] : f.subFolders) {
        if (sub)
            ForgetLocked(*sub, gone);
    }
    // A worker still at a chunk finds the folder forgotten and keeps its looks to itself; it
    // reads the listing meanwhile, which then goes with the folder. What goes is let go of
    // once the lock is left: freeing takes the memory's own locks, which must not keep the
    // workers waiting for this one.
    for (auto& [index, sub] : f.subFolders)
        gone->folders.push_back(std::move(sub));
    f.subFolders.clear();
    gone->looks.push_back(std::move(f.looks));
    f.looks.clear();
    if (std::find(f.chunks.begin(), f.chunks.end(), kRunning) == f.chunks.end()) {
        gone->listings.push_back(std::move(f.listing));
        f.listing = TFolderListing();
        f.lookOf.clear();
        f.lookEntry.clear();
    }
}

void TReadAhead::Forget(const FolderRef& folder)
{
    if (!folder)
        return;
    // What went is freed by a worker with nothing else to do, off the walk's way; by the walk
    // when too much of it waits.
    Gone gone;
    std::lock_guard<std::mutex> lock(fLock);
    ForgetLocked(*folder, &fGone);
    if (fGone.listings.size() > kMostGone)
        std::swap(gone, fGone);
}
