// BApplication: the program's own looper, run on the main thread.
#pragma once

#include "platform/app/BLooper.h"
#include "platform/app/BMessenger.h"

#include <string>

class BApplication : public BLooper {
public:
    explicit BApplication(const char* signature);
    ~BApplication() override;

    // Runs the application's loop on the calling thread; returns when the application quits.
    thread_id Run() override;
    // Ends the loop; the application object itself lives on (it belongs to main).
    void Quit() override;
    bool QuitRequested() override;

    virtual void ReadyToRun();
    virtual void RefsReceived(BMessage* message);
    virtual void AboutRequested();
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;

    const char* Signature() const { return fSignature.c_str(); }

private:
    std::string fSignature;
};

extern BApplication* be_app;

namespace platform {
// Set by the interface kit: quits every window still open, when the application ends.
extern void (*quit_windows_hook)();
} // namespace platform
extern BMessenger be_app_messenger;
