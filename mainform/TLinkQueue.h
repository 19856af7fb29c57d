// TLinkQueue: makes hard links on a thread of its own, in the order they were asked for.
//
// Names made in one folder meet at the folder's lock in the kernel: two threads that both
// link there take turns, and the one waiting spins on the processor while the other holds
// it. A picture lane spends most of its time in that one call, and the rest on its books
// (which name holds which picture, the target's record). So the lane asks and goes on to its
// next name while one thread that does nothing else makes the links, and the folder is kept
// as busy as two lanes kept it, with nobody spinning at its lock.
// Links are handed over a few at a time and done in one go, and either side sleeps only for
// many of them, so the two meet at a lock about once for every few dozen links.
// Used from one thread (the asking one) and its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLinkQueue
{
public:
    // Starts the thread; std::system_error when there is none to be had.
    TLinkQueue();
    // Makes what was asked for, then stops.
    ~TLinkQueue();

    TLinkQueue(const TLinkQueue&) = delete;
    TLinkQueue& operator=(const TLinkQueue&) = delete;

    // Asks for the name `to` to be made a link to `from` (linkat(2) without following, both
    // names relative to the folder open at `folder`, which stays open until it is made).
    void Ask(int folder, std::string from, std::string to);
    // How many links were asked for and not yet taken.
    size_t Waiting() const { return fAsked - fTaken; }
    // Whether the oldest link not taken yet is made.
    bool Ready() const { return fTaken < fMade.load(std::memory_order_acquire); }
    // Waits until at least `count` of the links not taken yet are made (all when more).
    void WaitFor(size_t count);
    // The outcome of the oldest link not taken yet, waiting for it: 0, or why it failed (an
    // errno value). Only when Waiting().
    int Take();

private:
    struct Request {
        int folder;
        std::string from;
        std::string to;
    };
    // Hands what was asked over to the thread.
    void HandOver();
    void Work();

    // Asked on the asking side and not handed over yet; handed over in groups of this many,
    // or at once while the thread has nothing to do.
    static constexpr size_t kGroup = 16;
    std::vector<Request> fAsking;
    uint64_t fAsked = 0;
    uint64_t fTaken = 0;

    std::mutex fLock;
    std::condition_variable fChanged;
    std::vector<Request> fQueue;
    // Each link's outcome, from the oldest not taken: under the lock, and taken over by the
    // asking side.
    std::deque<int> fOutcomes;
    std::deque<int> fTold;
    std::atomic<bool> fIdle{false};
    bool fQuit = false;
    // How many made links the asking side waits for in all (0: none).
    uint64_t fAwaited = 0;
    std::atomic<uint64_t> fMade{0};
    std::thread fThread;
};
