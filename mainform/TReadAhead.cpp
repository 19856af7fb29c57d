#include "mainform/TReadAhead.h"

#include <algorithm>
#include <system_error>

TReadAhead::TReadAhead(int workers, LookFunction look) : fLook(std::move(look))
{
    // A machine that refuses more threads gets fewer workers; with none the walk looks at
    // every file itself.
    for (int i = 0; i < workers; i++) {
        try {
            fWorkers.emplace_back([this] { Work(); });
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
    for (std::thread& worker : fWorkers)
        worker.join();
}

void TReadAhead::Request(std::vector<std::string> paths)
{
    if (fWorkers.empty() || paths.empty())
        return;
    auto batch = std::make_shared<Batch>();
    size_t wake = 0;
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Two links in one folder may lead to the same file: it is looked at once, and the
        // second row looks for itself. A look nobody could take would count as ready forever.
        // The items never move once made (the room is reserved), so each path is hashed once,
        // under the lock the workers wait for.
        batch->items.reserve(paths.size());
        for (std::string& path : paths) {
            auto [at, added] = fIndex.try_emplace(path, batch, nullptr);
            if (!added)
                continue;
            Item& item = batch->items.emplace_back();
            item.path = std::move(path);
            at->second.second = &item;
        }
        if (batch->items.empty())
            return;
        fBatches.push_back(batch);
        wake = WorkersToWake(batch->items.size());
    }
    // Woken after the lock is left: a worker woken while the walk holds it would only wait
    // for it again, and cost the walk a second system call to let it in.
    Wake(wake);
}

size_t TReadAhead::WorkersToWake(size_t items) const
{
    // Waking a thread costs the waker a system call and the woken a turn of the lock: wake as
    // many as the work can keep busy.
    return std::min(fIdle, (items + kClaim - 1) / kClaim);
}

void TReadAhead::Wake(size_t workers)
{
    if (workers >= fWorkers.size()) {
        fWake.notify_all();
        return;
    }
    for (size_t i = 0; i < workers; i++)
        fWake.notify_one();
}

void TReadAhead::WakeWorkers(size_t items)
{
    Wake(WorkersToWake(items));
}

TReadAhead::Item* TReadAhead::NextQueued(std::shared_ptr<Batch>* owner)
{
    while (!fBatches.empty()) {
        const std::shared_ptr<Batch>& batch = fBatches.back();
        while (batch->next < batch->items.size()) {
            Item& item = batch->items[batch->next++];
            if (item.state == kQueued) {
                *owner = batch;
                return &item;
            }
        }
        fBatches.pop_back();
    }
    return nullptr;
}

void TReadAhead::Work()
{
    // Items are claimed a few at a time: every turn of the lock is a chance to contend with
    // the walk and the other workers.
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        std::vector<std::pair<std::shared_ptr<Batch>, Item*>> claimed;
        std::shared_ptr<Batch> owner;
        Item* item = nullptr;
        auto ready = [&] {
            return fQuit || (fReady < kMostReady && (item = NextQueued(&owner)) != nullptr);
        };
        if (!ready()) {
            fIdle++;
            fWake.wait(lock, ready);
            fIdle--;
        }
        if (fQuit)
            return;
        do {
            item->state = kRunning;
            claimed.emplace_back(std::move(owner), item);
        } while (claimed.size() < kClaim && (item = NextQueued(&owner)) != nullptr);
        lock.unlock();
        std::vector<TEntryLook> looks(claimed.size());
        for (size_t i = 0; i < claimed.size(); i++)
            fLook(claimed[i].second->path.c_str(), &looks[i]);
        lock.lock();
        bool awaited = false;
        for (size_t i = 0; i < claimed.size(); i++) {
            Item* done = claimed[i].second;
            done->look = std::move(looks[i]);
            done->state = kDone;
            if (done->wanted)
                fReady++;
            awaited = awaited || fAwaited == done;
        }
        // Waking costs a system call: only when the walk waits for one of these looks.
        if (awaited)
            fDone.notify_all();
    }
}

bool TReadAhead::Take(const std::string& path, TEntryLook* look)
{
    std::unique_lock<std::mutex> lock(fLock);
    auto it = fIndex.find(path);
    if (it == fIndex.end())
        return false;
    // Keep the batch alive while its item is in use, whatever Forget does meanwhile.
    std::shared_ptr<Batch> batch = it->second.first;
    Item* item = it->second.second;
    fIndex.erase(it);
    if (item->state == kQueued) {
        item->state = kRunning;
        item->wanted = false;
        lock.unlock();
        fLook(path.c_str(), look);
        return true;
    }
    fAwaited = item;
    fDone.wait(lock, [&] { return item->state == kDone; });
    fAwaited = nullptr;
    *look = std::move(item->look);
    Drop(item);
    return true;
}

void TReadAhead::Drop(Item* item)
{
    // The caller holds the lock. Only a look a worker finished counts as ready.
    if (item->state == kDone && item->wanted) {
        // The workers wait only when the limit is reached: wake them as it is left.
        if (fReady-- == kMostReady)
            WakeWorkers(fWorkers.size() * kClaim);
        item->look = TEntryLook();
    }
    item->wanted = false;
}

void TReadAhead::Forget(const std::vector<std::string>& paths)
{
    std::lock_guard<std::mutex> lock(fLock);
    for (const std::string& path : paths) {
        auto it = fIndex.find(path);
        if (it == fIndex.end())
            continue;
        // A queued look is never started; one under way finishes into its batch, which the
        // worker keeps alive, and counts as ready until the batch goes.
        Item* item = it->second.second;
        if (item->state == kQueued)
            item->state = kRunning;
        else
            Drop(item);
        fIndex.erase(it);
    }
}
