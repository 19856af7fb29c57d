#include "mainform/TLinkQueue.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

TLinkQueue::TLinkQueue()
{
    fThread = std::thread([this] {
        // Named for whoever watches the process (top -H, a profiler).
        pthread_setname_np(pthread_self(), "murvatek links");
        Work();
    });
}

TLinkQueue::~TLinkQueue()
{
    HandOver();
    {
        std::lock_guard<std::mutex> lock(fLock);
        fQuit = true;
    }
    fChanged.notify_all();
    fThread.join();
}

void TLinkQueue::Ask(int folder, std::string from, std::string to)
{
    fAsking.push_back(Request{folder, std::move(from), std::move(to)});
    fAsked++;
    // Handed over a group at a time: the asking side is the quicker, so the thread finds
    // the next group waiting as it ends one, and seldom sleeps.
    if (fAsking.size() >= kGroup)
        HandOver();
}

void TLinkQueue::HandOver()
{
    if (fAsking.empty())
        return;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (fQueue.empty())
            fQueue.swap(fAsking);
        else
            for (Request& request : fAsking)
                fQueue.push_back(std::move(request));
        wake = fIdle.load(std::memory_order_relaxed);
    }
    fAsking.clear();
    if (wake)
        fChanged.notify_all();
}

void TLinkQueue::WaitFor(size_t count)
{
    uint64_t awaited = fTaken + std::min<uint64_t>(count, fAsked - fTaken);
    if (fMade.load(std::memory_order_acquire) >= awaited)
        return;
    HandOver();
    std::unique_lock<std::mutex> lock(fLock);
    fAwaited = awaited;
    fChanged.wait(lock, [&] { return fMade.load(std::memory_order_relaxed) >= awaited; });
    fAwaited = 0;
}

int TLinkQueue::Take()
{
    // Outcomes are taken over all at once, so the lock is met once for many of them.
    if (fTold.empty()) {
        WaitFor(1);
        std::lock_guard<std::mutex> lock(fLock);
        fTold.swap(fOutcomes);
    }
    int outcome = fTold.front();
    fTold.pop_front();
    fTaken++;
    return outcome;
}

void TLinkQueue::Work()
{
    std::vector<Request> batch;
    std::vector<int> outcomes;
    std::unique_lock<std::mutex> lock(fLock);
    for (;;) {
        if (fQueue.empty()) {
            if (fQuit)
                return;
            fIdle.store(true, std::memory_order_relaxed);
            fChanged.wait(lock, [&] { return fQuit || !fQueue.empty(); });
            fIdle.store(false, std::memory_order_relaxed);
            continue;
        }
        batch.swap(fQueue);
        lock.unlock();
        // Outcomes are told a group at a time, so a wait for some is not a wait for all.
        for (size_t first = 0; first < batch.size(); first += kGroup) {
            size_t end = std::min(batch.size(), first + kGroup);
            outcomes.clear();
            for (size_t i = first; i < end; i++) {
                const Request& request = batch[i];
                bool made = linkat(request.folder, request.from.c_str(), request.folder,
                                   request.to.c_str(), 0) == 0;
                outcomes.push_back(made ? 0 : errno);
            }
            std::lock_guard<std::mutex> told(fLock);
            fOutcomes.insert(fOutcomes.end(), outcomes.begin(), outcomes.end());
            uint64_t made = fMade.load(std::memory_order_relaxed) + outcomes.size();
            fMade.store(made, std::memory_order_release);
            if (fAwaited && made >= fAwaited)
                fChanged.notify_all();
        }
        batch.clear();
        lock.lock();
    }
}
