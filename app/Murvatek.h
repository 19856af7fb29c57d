// TMurvatek: the application object. It makes the main window, shows it, and hands every
// entry that reaches the application (a confirmed file panel, anything opened with the
// program) to the window as a 'DATA' message.
#pragma once

#include "platform/app/BApplication.h"
#include "platform/app/BMessenger.h"

class TTFMurvatek;

extern const char* APP_SIG;

class TMurvatek : public BApplication {
public:
    TMurvatek();
    ~TMurvatek() override;

    void MessageReceived(BMessage* message) override;
    void RefsReceived(BMessage* message) override;
    void AboutRequested() override;

    virtual TTFMurvatek* MainForm() const;

    TTFMurvatek* fMainForm;

private:
    // Posts reach the window through its messenger, which fails cleanly once the window has
    // quit, so nothing is ever delivered to a deleted window.
    BMessenger fMainMessenger;
};

// The window program: `murvatek` without a mode. Options: --headless (windows on the headless
// screen, for scripts), --screenshot FILE (write a PNG of the window once it is shown, then
// end). Returns the exit status.
int RunWindowProgram(int argc, char** argv);
// Whether the command line asks for the window rather than a command-line mode.
bool WantsWindow(int argc, char** argv);
