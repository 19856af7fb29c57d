#include "platform/app/BLooper.h"

#include "platform/app/BMessage.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

bigtime_t system_time()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bigtime_t real_time_clock_usecs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

namespace {

// Every live looper by its token. A post looks its looper up and queues the message under this
// lock, and a looper leaves it first thing when it goes, so no post reaches a deleted looper.
std::mutex& registry_lock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::unordered_map<uint64, BLooper*>& registry()
{
    static auto* loopers = new std::unordered_map<uint64, BLooper*>;
    return *loopers;
}

std::atomic<uint64> gNextToken{1};

} // namespace

status_t platform_post_to_token(uint64 token, const BMessage& message, const void* handler)
{
    std::lock_guard<std::mutex> lock(registry_lock());
    auto it = registry().find(token);
    if (it == registry().end())
        return B_BAD_PORT_ID;
    return it->second->Enqueue(std::make_unique<BMessage>(message),
                               const_cast<BHandler*>(static_cast<const BHandler*>(handler)));
}

bool platform_token_alive(uint64 token)
{
    std::lock_guard<std::mutex> lock(registry_lock());
    return registry().count(token) != 0;
}

BLooper::BLooper(const char* name) : BHandler(name), fToken(gNextToken++)
{
    fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    fHandlers.push_back(this);
    fLooper = this;
    // A new looper belongs to the thread that made it until it runs.
    Lock();
    std::lock_guard<std::mutex> lock(registry_lock());
    registry()[fToken] = this;
}

BLooper::~BLooper()
{
    {
        std::lock_guard<std::mutex> lock(registry_lock());
        registry().erase(fToken);
    }
    // Deleting a running looper from elsewhere is a mistake of the caller's (Quit is the way);
    // still, stop its thread before the object goes.
    if (fRunning && fStop && std::this_thread::get_id() != fLoopThread)
        StopFromOutside();
    while (IsLocked())
        Unlock();
    for (BHandler* handler : fHandlers) {
        if (handler != this)
            handler->fLooper = nullptr;
    }
    if (fWakeFd >= 0)
        close(fWakeFd);
}

status_t BLooper::Enqueue(std::unique_ptr<BMessage> message, BHandler* handler)
{
    {
        std::lock_guard<std::mutex> lock(fQueueLock);
        if (!fAccepting)
            return B_BAD_PORT_ID;
        fQueue.push_back(Envelope{std::move(message), handler});
    }
    Wake();
    return B_OK;
}

void BLooper::Wake()
{
    uint64_t one = 1;
    ssize_t written = write(fWakeFd, &one, sizeof(one));
    (void)written; // a full counter still wakes the loop
}

status_t BLooper::PostMessage(uint32 command)
{
    BMessage message(command);
    return PostMessage(&message);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler*)
{
    if (!message)
        return B_BAD_VALUE;
    if (handler && handler->Looper() != this)
        return B_MISMATCHED_VALUES;
    return Enqueue(std::make_unique<BMessage>(*message), handler);
}

bool BLooper::Lock()
{
    fLock.lock();
    fOwner = std::this_thread::get_id();
    fLockCount++;
    return true;
}

void BLooper::Unlock()
{
    if (!IsLocked())
        return;
    if (--fLockCount == 0)
        fOwner = std::thread::id();
    fLock.unlock();
}

bool BLooper::IsLocked() const
{
    return fOwner.load() == std::this_thread::get_id() && fLockCount > 0;
}

void BLooper::AddHandler(BHandler* handler)
{
    if (!handler || handler->fLooper == this)
        return;
    if (handler->fLooper)
        handler->fLooper->RemoveHandler(handler);
    fHandlers.push_back(handler);
    handler->fLooper = this;
}

bool BLooper::RemoveHandler(BHandler* handler)
{
    if (!handler || handler == this)
        return false;
    auto it = std::find(fHandlers.begin(), fHandlers.end(), handler);
    if (it == fHandlers.end())
        return false;
    fHandlers.erase(it);
    handler->fLooper = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const
{
    return int32(fHandlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const
{
    if (index < 0 || size_t(index) >= fHandlers.size())
        return nullptr;
    return fHandlers[size_t(index)];
}

bool BLooper::HasHandler(const BHandler* handler) const
{
    return std::find(fHandlers.begin(), fHandlers.end(), handler) != fHandlers.end();
}

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_QUIT_REQUESTED && handler == this) {
        if (QuitRequested())
            Quit();
        return;
    }
    handler->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage*) {}

bool BLooper::QuitRequested()
{
    return true;
}

void BLooper::Loop()
{
    constexpr int kBurst = 64;
    while (!fQuitting) {
        bool queued;
        {
            std::lock_guard<std::mutex> lock(fQueueLock);
            queued = !fQueue.empty();
        }
        pollfd fds[2] = {{fWakeFd, POLLIN, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        // The subclass's state is read under the lock other threads change it under.
        Lock();
        int extra = LoopDescriptor();
        bigtime_t deadline = queued ? 0 : LoopDeadline();
        Unlock();
        if (extra >= 0) {
            fds[1].fd = extra;
            count = 2;
        }
        int timeout = -1;
        if (queued) {
            timeout = 0;
        } else if (deadline != B_INFINITE_TIMEOUT) {
            bigtime_t left = deadline - system_time();
            timeout = left <= 0 ? 0 : int(std::min<bigtime_t>((left + 999) / 1000, INT_MAX));
        }
        if (poll(fds, count, timeout) > 0 && (fds[0].revents & POLLIN)) {
            uint64_t drained;
            ssize_t got = read(fWakeFd, &drained, sizeof(drained));
            (void)got;
        }
        Lock();
        LoopWoke();
        Unlock();
        // A bounded run of messages, so the subclass's own events are never starved.
        for (int i = 0; i < kBurst && !fQuitting; i++) {
            Envelope envelope;
            {
                std::lock_guard<std::mutex> lock(fQueueLock);
                if (fQueue.empty())
                    break;
                envelope = std::move(fQueue.front());
                fQueue.pop_front();
            }
            Lock();
            BHandler* handler = envelope.handler ? envelope.handler : this;
            // A handler removed since the post gets nothing.
            if (HasHandler(handler)) {
                fCurrent = envelope.message.get();
                DispatchMessage(envelope.message.get(), handler);
                fCurrent = nullptr;
            }
            Unlock();
        }
    }
    {
        std::lock_guard<std::mutex> lock(fQueueLock);
        fAccepting = false;
        fQueue.clear();
    }
    Lock();
    LoopEnded();
    Unlock();
}

bool BLooper::IsQueueEmpty()
{
    std::lock_guard<std::mutex> lock(fQueueLock);
    return fQueue.empty();
}

void BLooper::DispatchNow(BMessage* message, BHandler* handler)
{
    BMessage* outer = fCurrent;
    fCurrent = message;
    DispatchMessage(message, handler ? handler : this);
    fCurrent = outer;
}

thread_id BLooper::Run()
{
    if (fRunning)
        return fThreadId;
    fRunning = true;
    fStop = std::make_shared<Stop>();
    std::shared_ptr<Stop> stop = fStop;
    // The thread takes over the looper: the creator's hold on the lock ends here.
    while (IsLocked())
        Unlock();
    std::mutex started;
    std::condition_variable ready;
    bool known = false;
    std::unique_lock<std::mutex> wait(started);
    std::thread([this, stop, &started, &ready, &known] {
        {
            // Notified under the lock: Run's locals live until the lock is let go.
            std::lock_guard<std::mutex> lock(started);
            fLoopThread = std::this_thread::get_id();
            fThreadId = thread_id(gettid());
            known = true;
            ready.notify_one();
        }
        Loop();
        bool outside;
        {
            std::lock_guard<std::mutex> lock(fQueueLock);
            outside = fQuitFromOutside;
        }
        if (outside) {
            // The one who asked deletes the looper; this thread touches it no more.
            std::lock_guard<std::mutex> lock(stop->lock);
            stop->stopped = true;
            stop->done.notify_all();
            return;
        }
        delete this;
    }).detach();
    ready.wait(wait, [&] { return known; });
    return fThreadId;
}

void BLooper::RunLoopHere()
{
    fRunning = true;
    fLoopThread = std::this_thread::get_id();
    fThreadId = thread_id(gettid());
    while (IsLocked())
        Unlock();
    Loop();
    fRunning = false;
}

void BLooper::EndLoop()
{
    fQuitting = true;
    Wake();
}

void BLooper::Quit()
{
    if (!fRunning) {
        delete this;
        return;
    }
    if (std::this_thread::get_id() == fLoopThread) {
        // Takes effect when the message being handled is done; the thread then deletes us.
        fQuitting = true;
        return;
    }
    StopFromOutside();
    delete this;
}

void BLooper::StopFromOutside()
{
    {
        std::lock_guard<std::mutex> lock(fQueueLock);
        fQuitFromOutside = true;
        fAccepting = false;
    }
    fQuitting = true;
    Wake();
    // The loop may need the lock to finish the message it is on.
    while (IsLocked())
        Unlock();
    std::shared_ptr<Stop> stop = fStop;
    std::unique_lock<std::mutex> wait(stop->lock);
    stop->done.wait(wait, [&] { return stop->stopped; });
}
