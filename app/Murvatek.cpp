/*
 * Runs the window program. RunWindowProgram reads the arguments, picks the screen, builds the
 * application object and stays in Run until the application quits, then turns what happened into
 * an exit status. A folder takes one route to the window: OpenSource posts refs to the
 * application, RefsReceived repacks them as a 'DATA' message, and the window's messenger carries
 * that on. Argument and display errors end the program with 2 before the window exists.
 */
#include "app/Murvatek.h"

#include "app/ProgramArguments.h"
#include "app/TerminalText.h"
#include "mainform/TFMurvatek.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BackEnd.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

const char* APP_SIG = "application/x-vnd.Korvanta.Ostavel";

namespace {

constexpr uint32 kDataMessage = 'DATA';

} // namespace

TMurvatek::TMurvatek() : BApplication(APP_SIG)
{
    fMainForm = new TTFMurvatek;
    fMainMessenger = BMessenger(fMainForm);
    // Set before Show, so the window is never on the screen without it.
    fMainForm->fQuitAppOnClose = true;
    fMainForm->Show();
}

// fMainForm is a plain pointer and is not deleted here.
TMurvatek::~TMurvatek() = default;

TTFMurvatek* TMurvatek::MainForm() const
{
    return fMainForm;
}

void TMurvatek::MessageReceived(BMessage* message)
{
    BApplication::MessageReceived(message);
}

void TMurvatek::RefsReceived(BMessage* message)
{
    entry_ref ref;
    // Takes the first ref alone: of several entries arriving together, the rest are dropped, and a
    // message without refs sends nothing on.
    if (message->FindRef("refs", &ref) != B_OK)
        return;
    BMessage data(kDataMessage);
    data.AddRef("refs", &ref);
    data.PrintToStream();
    fMainMessenger.SendMessage(&data);
}

void TMurvatek::AboutRequested() {}

void TMurvatek::OpenSource(const char* folder)
{
    // As if it had been picked in the source panel: the panel opened last is the source's,
    // and its pick reaches the application as refs.
    if (fMainForm->Lock()) {
        mit = 1;
        fMainForm->Unlock();
    }
    BMessage refs(B_REFS_RECEIVED);
    entry_ref ref(folder);
    refs.AddRef("refs", &ref);
    // Queued rather than handled here, so this may be called before Run: the loop takes it up once
    // it starts.
    PostMessage(&refs);
}

int WindowFolder(const char* given, std::string* folder)
{
    std::string path = given;
    if (!path.empty() && path[0] != '/') {
        char cwd[PATH_MAX];
        // In /home/a, "pics" becomes "/home/a/pics"; in "/" no second slash is added. If getcwd
        // fails the path stays relative, and stat still resolves it against the working folder.
        if (getcwd(cwd, sizeof(cwd)))
            path = std::string(cwd) + (strcmp(cwd, "/") == 0 ? "" : "/") + path;
    }
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0) {
        // errno is kept at once, as the calls that build the message may change it. An empty path
        // never reaches stat, so it gets its error by hand.
        int error = path.empty() ? ENOENT : errno;
        fprintf(stderr, "murvatek: cannot open '%s' as the source folder: %s\n",
                terminal_text(given).c_str(), strerror(error));
        return 2;
    }
    if (!S_ISDIR(info.st_mode)) {
        fprintf(stderr,
                "murvatek: cannot open '%s' as the source folder: it is not a folder\n",
                terminal_text(given).c_str());
        return 2;
    }
    *folder = path;
    return 0;
}

int RunWindowProgram(const ProgramArguments& arguments)
{
    // Keys compose as the user's locale says (dead keys, accented letters).
    setlocale(LC_ALL, "");
    bool headless = false;
    std::string screenshot;
    std::string folder;
    int folders = 0;
    for (const ProgramArgument& argument : arguments.Items()) {
        using Kind = ProgramArgument::Kind;
        if (argument.kind == Kind::Plain) {
            // Counted instead of testing folder for emptiness. The first folder is checked before
            // a second is noticed, so a bad first one is the mistake reported.
            if (++folders > 1) {
                fprintf(stderr, "murvatek: the window opens one source folder, not '%s' too\n",
                        terminal_text(argument.value).c_str());
                return 2;
            }
            if (int status = WindowFolder(argument.value.c_str(), &folder))
                return status;
        } else if (argument.kind == Kind::MissingValue) {
            fprintf(stderr, "murvatek: option '--screenshot' needs a file name\n");
            return 2;
        } else if (argument.option == ProgramOption::Headless) {
            // A "--" item also comes down here and matches neither test, since its option field
            // keeps the default, Generate.
            headless = true;
        } else if (argument.option == ProgramOption::Screenshot) {
            screenshot = argument.value;
        }
    }
    // Must come before the display check and before TMurvatek is built, as both depend on the
    // screen chosen.
    if (headless)
        platform::set_back_end(platform::BackEnd::Headless);
    std::string why;
    if (!platform::display_available(&why)) {
        fprintf(stderr,
                "murvatek: the window needs a display (%s)\n"
                "Run it on a desktop, with --headless for a window nobody sees, or use the "
                "command line: murvatek --generate SOURCE (see murvatek --help).\n",
                why.c_str());
        return 2;
    }
    // Declared outside the block because the screenshot thread writes to it by reference. The
    // block also destroys the application before the display is asked about below.
    int status = 0;
    {
        TMurvatek app;
        if (!folder.empty())
            app.OpenSource(folder.c_str());
        std::thread shooter;
        if (!screenshot.empty()) {
            // The picture is taken once the window is on the screen and painted.
            if (!headless) {
                fprintf(stderr, "murvatek: --screenshot needs --headless\n");
                return 2;
            }
            BWindow* window = app.MainForm();
            shooter = std::thread([window, screenshot, &status] {
                if (window->WriteScreenshot(screenshot.c_str()) != B_OK) {
                    fprintf(stderr, "murvatek: cannot write the screenshot %s\n",
                            screenshot.c_str());
                    status = 1;
                }
                // Sent after a failed write too: without it Run would not return and the join
                // below would not be reached.
                be_app_messenger.SendMessage(B_QUIT_REQUESTED);
            });
        }
        app.Run();
        // Joined before status is read, so the thread's write is seen; destroying a std::thread
        // still joinable would terminate the program.
        if (shooter.joinable())
            shooter.join();
    }
    if (platform::display_was_lost())
        return 1;
    return status;
}
