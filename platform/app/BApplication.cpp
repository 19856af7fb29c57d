#include "platform/app/BApplication.h"

#include "platform/app/BMessage.h"

BApplication* be_app = nullptr;
BMessenger be_app_messenger;

BApplication::BApplication(const char* signature)
    : BLooper("application"), fSignature(signature ? signature : "")
{
    be_app = this;
    be_app_messenger = BMessenger(nullptr, this);
}

namespace platform {
void (*quit_windows_hook)() = nullptr;
} // namespace platform

BApplication::~BApplication()
{
    // Windows still open end with the application, before anything they may call goes.
    if (platform::quit_windows_hook)
        platform::quit_windows_hook();
    if (be_app == this) {
        be_app = nullptr;
        be_app_messenger = BMessenger();
    }
}

thread_id BApplication::Run()
{
    // Ready before anything else is handled, messages posted before Run included.
    Lock();
    ReadyToRun();
    Unlock();
    RunLoopHere();
    return Thread();
}

void BApplication::Quit()
{
    EndLoop();
}

bool BApplication::QuitRequested()
{
    return true;
}

void BApplication::ReadyToRun() {}

void BApplication::RefsReceived(BMessage*) {}

void BApplication::AboutRequested() {}

void BApplication::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (handler != this) {
        BLooper::DispatchMessage(message, handler);
        return;
    }
    switch (message->what) {
    case B_READY_TO_RUN:
        ReadyToRun();
        break;
    case B_REFS_RECEIVED:
        RefsReceived(message);
        break;
    case B_ABOUT_REQUESTED:
        AboutRequested();
        break;
    default:
        // B_QUIT_REQUESTED and everything else take the looper's way.
        BLooper::DispatchMessage(message, handler);
        break;
    }
}
