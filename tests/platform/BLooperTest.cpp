// Loopers, messengers and the application: threads, queues, locking and quitting.
#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Records what reaches it, and on which thread.
class RecordingLooper : public BLooper {
public:
    // One record per message. Some tests post messages without an "n" field, so the value starts
    // at -1 before the lookup.
    struct Seen {
        uint32 what;
        int32 value;
        std::thread::id thread;
    };

    // Both pointers are optional and stay the property of the test. The destructor writes through
    // them, so their targets must outlive the looper.
    explicit RecordingLooper(std::atomic<bool>* deleted = nullptr,
                             std::thread::id* deletedOn = nullptr)
        : BLooper("recorder"), fDeleted(deleted), fDeletedOn(deletedOn)
    {
    }
    ~RecordingLooper() override
    {
        // The thread id goes first and the atomic flag last. A test that has seen the flag turn
        // true can then read the plain id without a data race.
        if (fDeletedOn)
            *fDeletedOn = std::this_thread::get_id();
        if (fDeleted)
            *fDeleted = true;
    }

    void MessageReceived(BMessage* message) override
    {
        int32 value = -1;
        message->FindInt32("n", &value);
        // This mutex is separate from the looper's own lock, so a test can read the records while
        // it holds the looper and keeps messages waiting.
        std::lock_guard<std::mutex> lock(fLock);
        fSeen.push_back({message->what, value, std::this_thread::get_id()});
    }
    // The looper's thread reads this answer while a test changes it from another thread, which is
    // why the flag is atomic.
    bool QuitRequested() override { return fMayQuit; }

    std::vector<Seen> Seen_()
    {
        // Returning a copy made under the mutex lets the caller walk the list while further
        // messages are still being appended.
        std::lock_guard<std::mutex> lock(fLock);
        return fSeen;
    }
    // Waits until `count` messages have arrived (or a second has passed).
    bool WaitFor(size_t count)
    {
        for (int i = 0; i < 1000; i++) {
            if (Seen_().size() >= count)
                return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

    std::atomic<bool> fMayQuit{true};

private:
    std::mutex fLock;
    std::vector<Seen> fSeen;
    std::atomic<bool>* fDeleted;
    std::thread::id* fDeletedOn;
};

// Polls about once per millisecond, up to 1000 times, on the calling thread. Use this rather than
// WaitFor when the looper may delete itself meanwhile, and keep the looper out of the condition.
bool wait_until(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; i++) {
        if (condition())
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

} // namespace

TEST(BLooper, PostedCopiesArriveInOrderOnTheLoopersThread)
{
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&deleted);
    thread_id id = looper->Run();
    EXPECT_GT(id, 0);
    BMessenger messenger(looper);
    for (int32 n = 0; n < 100; n++) {
        BMessage message('tick');
        message.AddInt32("n", n);
        // Even numbers go through the messenger and odd ones through the looper: 0 by messenger, 1
        // by PostMessage, and so on. Both routes must feed one queue, or the order checked below
        // would break.
        ASSERT_EQ(n % 2 ? looper->PostMessage(&message) : messenger.SendMessage(&message), B_OK);
        // The queue holds a copy: changing the original afterwards changes nothing.
        message.MakeEmpty();
    }
    // A fatal assertion, because the loop below indexes 100 entries without checking the size.
    ASSERT_TRUE(looper->WaitFor(100));
    std::vector<RecordingLooper::Seen> seen = looper->Seen_();
    for (int32 n = 0; n < 100; n++) {
        EXPECT_EQ(seen[size_t(n)].value, n);
        EXPECT_NE(seen[size_t(n)].thread, std::this_thread::get_id());
        EXPECT_EQ(seen[size_t(n)].thread, seen[0].thread);
    }
    // Quit is called with the lock held. From another thread it returns only once the looper is
    // destroyed, so the flag is checked without waiting and the pointer must not be used again.
    looper->Lock();
    looper->Quit();
    EXPECT_TRUE(deleted);
}

TEST(BLooper, MessagesWaitWhileAnotherThreadHoldsTheLock)
{
    auto* looper = new RecordingLooper;
    looper->Run();
    ASSERT_TRUE(looper->Lock());
    EXPECT_TRUE(looper->IsLocked());
    looper->PostMessage('wait');
    // Gives the looper's thread time to take the message if the lock failed to hold it back.
    // Without the pause the empty list would prove little.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(looper->Seen_().empty());
    looper->Unlock();
    // The looper may be handling the released message under its own lock by now. IsLocked answers
    // for the calling thread, so it is still false here.
    EXPECT_FALSE(looper->IsLocked());
    EXPECT_TRUE(looper->WaitFor(1));
    looper->Lock();
    looper->Quit();
}

TEST(BLooper, PostingToAQuitLooperFailsAndTouchesNothing)
{
    std::atomic<bool> deleted{false};
    auto* looper = new RecordingLooper(&deleted);
    looper->Run();
    // Made while the looper is alive and used after its deletion: the messenger has to notice that
    // its target is gone without touching the freed object.
    BMessenger messenger(looper);
    EXPECT_TRUE(messenger.IsValid());
    looper->Lock();
    looper->Quit();
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(messenger.IsValid());
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
    BMessage message('late');
    // A messenger that never had a target reports the same error as one whose target has quit.
    EXPECT_EQ(BMessenger().SendMessage(&message), B_BAD_PORT_ID);
}

TEST(BLooper, QuitRequestedDecidesAndTheLooperGoesOnItsOwnThread)
{
    std::atomic<bool> deleted{false};
    std::thread::id deletedOn;
    auto* looper = new RecordingLooper(&deleted, &deletedOn);
    looper->Run();
    BMessenger messenger(looper);

    looper->fMayQuit = false;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    // Queued behind the quit request, so its arrival shows that the request was already answered
    // with a refusal.
    ASSERT_EQ(messenger.SendMessage('next'), B_OK);
    ASSERT_TRUE(looper->WaitFor(1));
    EXPECT_FALSE(deleted) << "a refused quit keeps the looper";

    // Once the next request is sent the looper may delete itself at any moment. From there on the
    // test uses only its local variables and the messenger, and does not call Lock or Quit.
    looper->fMayQuit = true;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(wait_until([&] { return deleted.load(); }));
    EXPECT_NE(deletedOn, std::this_thread::get_id());
    EXPECT_EQ(messenger.SendMessage('late'), B_BAD_PORT_ID);
}

TEST(BLooper, HandlersGetTheirOwnMessages)
{
    struct Counter : BHandler {
        std::atomic<int> count{0};
        void MessageReceived(BMessage*) override { count++; }
    };
    auto* looper = new RecordingLooper;
    // The handler lives on the stack, so it has to be removed from the looper before the test
    // ends.
    Counter counter;
    looper->AddHandler(&counter);
    EXPECT_EQ(counter.Looper(), looper);
    looper->Run();
    BMessenger toCounter(&counter);
    ASSERT_EQ(toCounter.SendMessage('hand'), B_OK);
    ASSERT_TRUE(wait_until([&] { return counter.count == 1; }));
    EXPECT_TRUE(looper->Seen_().empty());

    looper->Lock();
    looper->RemoveHandler(&counter);
    looper->Unlock();
    // Sending still succeeds because the looper behind the handler is running. 'mine' is queued
    // after 'gone', so when it arrives 'gone' has been dealt with and the count can be checked.
    ASSERT_EQ(toCounter.SendMessage('gone'), B_OK);
    ASSERT_EQ(looper->PostMessage('mine'), B_OK);
    ASSERT_TRUE(looper->WaitFor(1));
    EXPECT_EQ(counter.count, 1) << "a removed handler gets nothing";
    looper->Lock();
    looper->Quit();
}

TEST(BApplication, RunsOnTheCallingThreadAndEndsOnAQuitRequest)
{
    struct App : BApplication {
        App() : BApplication("application/x-vnd.test") {}
        void ReadyToRun() override { order.push_back("ready"); }
        // The hooks run inside Run on the test's own thread, so the list needs no mutex.
        void RefsReceived(BMessage* message) override
        {
            entry_ref ref;
            message->FindRef("refs", &ref);
            order.push_back("refs " + ref.path);
        }
        void AboutRequested() override { order.push_back("about"); }
        void MessageReceived(BMessage* message) override
        {
            order.push_back("message " + std::to_string(message->what));
        }
        std::vector<std::string> order;
        std::thread::id ranOn;
    };

    App app;
    EXPECT_EQ(be_app, &app);
    // These messages may be sent before Run starts; they wait in the queue, and "ready" still
    // comes first. The quit request goes last so that the others are handled before Run returns.
    std::thread poster([] {
        BMessage refs(B_REFS_RECEIVED);
        entry_ref ref("/tmp/x");
        refs.AddRef("refs", &ref);
        be_app_messenger.SendMessage(&refs);
        be_app_messenger.SendMessage(B_ABOUT_REQUESTED);
        be_app_messenger.SendMessage(uint32(7));
        be_app_messenger.SendMessage(B_QUIT_REQUESTED);
    });
    // Blocks until the quit request is accepted. Unlike the loopers above, the application is on
    // the stack and remains usable afterwards.
    app.Run();
    poster.join();
    EXPECT_EQ(app.Thread(), thread_id(gettid()));
    EXPECT_EQ(app.order, (std::vector<std::string>{"ready", "refs /tmp/x", "about", "message 7"}));
}
