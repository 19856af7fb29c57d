// TMurvatek: the application object. It makes the main window, shows it, and hands every
// entry that reaches the application (a confirmed file panel, anything opened with the
// program) to the window as a 'DATA' message.
#pragma once

#include "platform/app/BApplication.h"
#include "platform/app/BMessenger.h"

#include <string>

class ProgramArguments;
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
    // Opens the folder in the window as if it had been picked in the source panel.
    void OpenSource(const char* folder);

    TTFMurvatek* fMainForm;

private:
    // Posts reach the window through its messenger, which fails cleanly once the window has
    // quit, so nothing is ever delivered to a deleted window.
    BMessenger fMainMessenger;
};

// The window program: `murvatek [FOLDER]` without a mode, the arguments holding nothing but
// the window's (RunProgram chooses it so). FOLDER is opened as the source; options:
// --headless (windows on the headless screen, for scripts), --screenshot FILE (write a PNG of
// the window once it is shown, then end). Returns the exit status: 2 for a FOLDER that is
// none, said on stderr.
int RunWindowProgram(const ProgramArguments& arguments);
// The absolute path of a folder given to the window (relative to the working folder) in
// *folder, and 0; else the message on stderr and 2.
int WindowFolder(const char* given, std::string* folder);
