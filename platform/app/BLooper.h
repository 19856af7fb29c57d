// BLooper: a thread of its own, a message queue, and a lock held while a message is handled.
//
// PostMessage copies the message into the queue and wakes the thread, which waits in one poll()
// on the queue's wake-up descriptor, on a descriptor of the subclass's own (a window's display
// connection) and until the subclass's next deadline (its pulse). Every looper is registered by
// a token, so a BMessenger can tell a looper that has quit from one that runs, and posting to
// the one gone fails without touching anything.
#pragma once

#include "platform/app/AppDefs.h"
#include "platform/app/BHandler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class BMessage;

typedef int32 thread_id;

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    ~BLooper() override;

    // Starts the looper's thread; the looper must be locked by the caller, as after
    // construction. Returns the thread's id.
    virtual thread_id Run();
    // Ends the loop and deletes the looper. From the looper's own thread this takes effect
    // when the current message has been handled; from another thread it waits until the loop
    // has ended.
    virtual void Quit();
    // Whether the looper may quit when asked with B_QUIT_REQUESTED. The default agrees.
    virtual bool QuitRequested();

    status_t PostMessage(uint32 command);
    // Queues a copy of the message for `handler` (the looper itself when null).
    status_t PostMessage(BMessage* message, BHandler* handler = nullptr,
                         BHandler* replyTo = nullptr);

    virtual void DispatchMessage(BMessage* message, BHandler* handler);
    void MessageReceived(BMessage* message) override;

    bool Lock();
    void Unlock();
    bool IsLocked() const;

    thread_id Thread() const { return fThreadId; }
    // The message being handled, on the looper's thread.
    BMessage* CurrentMessage() const { return fCurrent; }

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;

    // Our own: whether the calling thread is the loop's.
    bool IsLoopThread() const { return std::this_thread::get_id() == fLoopThread; }
    // Our own: the looper's registration, for messengers.
    uint64 Token() const { return fToken; }

protected:
    // For loopers that wait on more than their queue. A descriptor to wait on (-1: none),
    // the next time to wake up at (system_time), and the work to do each time the loop wakes.
    virtual int LoopDescriptor() const { return -1; }
    virtual bigtime_t LoopDeadline() const { return B_INFINITE_TIMEOUT; }
    virtual void LoopWoke() {}
    // On the loop's thread, after its last message, before the looper goes.
    virtual void LoopEnded() {}
    // Wakes the loop, so that it asks LoopDeadline again and calls LoopWoke.
    void WakeLoop() { Wake(); }
    bool IsQueueEmpty();
    // Hands a message the looper made itself to DispatchMessage at once, as CurrentMessage.
    void DispatchNow(BMessage* message, BHandler* handler);

    // Runs the loop on the calling thread until the looper quits (BApplication::Run).
    void RunLoopHere();
    // Ends the loop without deleting the looper (BApplication::Quit).
    void EndLoop();

private:
    struct Envelope {
        std::unique_ptr<BMessage> message;
        BHandler* handler = nullptr;
    };
    struct Stop {
        std::mutex lock;
        std::condition_variable done;
        bool stopped = false;
    };
    friend status_t platform_post_to_token(uint64, const BMessage&, const void*);

    status_t Enqueue(std::unique_ptr<BMessage> message, BHandler* handler);
    // Ends the loop from another thread and waits until it has.
    void StopFromOutside();
    void Loop();
    void Wake();
    bool HasHandler(const BHandler* handler) const;

    uint64 fToken;
    int fWakeFd = -1;
    std::mutex fQueueLock;
    std::deque<Envelope> fQueue;
    bool fAccepting = true;

    std::recursive_mutex fLock;
    std::atomic<std::thread::id> fOwner{};
    int32 fLockCount = 0;

    std::vector<BHandler*> fHandlers;
    BMessage* fCurrent = nullptr;
    std::atomic<bool> fQuitting{false};
    bool fRunning = false;
    std::thread::id fLoopThread{};
    thread_id fThreadId = -1;
    bool fQuitFromOutside = false;
    std::shared_ptr<Stop> fStop;
};
