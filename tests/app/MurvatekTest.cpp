// The application object: it makes and shows the main window, and hands the first entry of
// every refs message to it, never to a window that has quit.
#include "app/Murvatek.h"

#include "app/CommandLine.h"
#include "app/ProgramArguments.h"

#include "mainform/TFMurvatek.h"
#include "tests/TestTree.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

// Each test gets a fresh TestTree, and both HOME and XDG_CONFIG_HOME point into it, so what the
// application looks up through them comes from the test's own folders and not from the user's.
class Application : public testing::Test {
protected:
    void SetUp() override
    {
        // Chosen before a test body makes its TMurvatek, since the application creates its window
        // while it is being constructed.
        platform::set_back_end(platform::BackEnd::Headless);
        setenv("HOME", fTree.Root().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fTree.Folder("config").c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Reads the source field under the window's lock, because the window handles its messages on
    // another thread. The lock alone doesn't wait for messages still queued, so callers run Settle
    // first when they expect a change.
    std::string Source(TMurvatek& app)
    {
        app.MainForm()->Lock();
        std::string text = app.MainForm()->TextControl1->Text();
        app.MainForm()->Unlock();
        return text;
    }

    TestTree fTree;
};

} // namespace

TEST_F(Application, MakesTheMainWindowThatEndsTheApplication)
{
    TMurvatek app;
    TTFMurvatek* form = app.MainForm();
    ASSERT_NE(form, nullptr);
    EXPECT_STREQ(app.Signature(), "application/x-vnd.Korvanta.Ostavel");
    EXPECT_TRUE(form->fQuitAppOnClose);
    ASSERT_TRUE(hl::WaitForWindow(form));
    // Closing the window ends Run.
    std::thread closer([form] {
        // Run holds the test's thread until the window closes, so the request has to come from a
        // second thread. Settling first lets the window finish its pending work before it is asked
        // to close.
        hl::Settle(form);
        hl::RequestClose(form);
    });
    app.Run();
    closer.join();
    SUCCEED() << "Run returned once the window closed";
}

TEST_F(Application, RefsGoToTheWindowFirstEntryOnlyAndNeverAfterItQuit)
{
    std::string first = fTree.Folder("first");
    std::string second = fTree.Folder("second");
    TMurvatek app;
    TTFMurvatek* form = app.MainForm();
    ASSERT_TRUE(hl::WaitForWindow(form));
    mit = 1;
    BMessage refs(B_REFS_RECEIVED);
    entry_ref a(first.c_str()), b(second.c_str());
    refs.AddRef("refs", &a);
    refs.AddRef("refs", &b);
    // The capture spans both the call and the Settle: the window prints its dump when it handles
    // the forwarded message, which can be after RefsReceived has returned.
    testing::internal::CaptureStdout();
    app.RefsReceived(&refs);
    ASSERT_TRUE(hl::Settle(form));
    std::string dumps = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Source(app), first);
    // One dump from the application, one from the window.
    size_t at = dumps.find("BMessage('DATA' 0x44415441)");
    ASSERT_NE(at, std::string::npos) << dumps;
    // Searching from at + 1 skips the dump already found, so this passes only if a second one
    // follows it.
    EXPECT_NE(dumps.find("BMessage('DATA' 0x44415441)", at + 1), std::string::npos) << dumps;
    EXPECT_EQ(dumps.find(second), std::string::npos) << "only the first entry";

    // A message with no "refs" entry, like the about request after it, must leave the source as it
    // was.
    BMessage none(B_REFS_RECEIVED);
    app.RefsReceived(&none);
    app.AboutRequested();
    ASSERT_TRUE(hl::Settle(form));
    EXPECT_EQ(Source(app), first);

    // After the window has quit, a refs message goes nowhere and harms nothing.
    BMessenger window(form);
    // Quit is called with the window locked. From here on the test asks the messenger, made
    // beforehand, and no longer touches form.
    form->Lock();
    form->Quit();
    EXPECT_FALSE(window.IsValid());
    app.RefsReceived(&refs);
}

// One option can decide the mode: --headless alone keeps the window, while --headless --bogus goes
// to the command line. Help wins even after an unknown option. In "--screenshot --generate Music"
// the second word is the screenshot's file name, so no generate option is left and the mode stays
// "window".
TEST(WindowArguments, PlainArgumentsAreFoldersForTheWindowAndOptionsAModeOfTheCommandLine)
{
    struct Case {
        std::vector<const char*> args;
        const char* mode;
    };
    const Case cases[] = {
        {{}, "window"},
        {{"/home/u/Music"}, "window"},
        {{"--headless", "Music"}, "window"},
        {{"--screenshot", "-shot.png", "Music"}, "window"},
        {{"--screenshot=shot.png", "--headless"}, "window"},
        // Missing its file, --screenshot is still the window's, which says so.
        {{"--headless", "--screenshot"}, "window"},
        {{"--generate", "Music"}, "generate"},
        {{"Music", "--target", "/tmp/site"}, "generate"},
        {{"--headless", "--bogus"}, "generate"},
        {{"--headless=yes"}, "generate"},
        {{"-"}, "generate"},
        {{"--", "Music"}, "generate"},
        // A value is the option's, whatever it looks like.
        {{"--screenshot", "--generate", "Music"}, "window"},
        {{"--help"}, "help"},
        {{"-h", "--version"}, "help"},
        {{"--generate", "Music", "--bogus", "--help"}, "help"},
        {{"--headless", "--version"}, "version"},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{const_cast<char*>("murvatek")};
        for (const char* arg : c.args)
            argv.push_back(const_cast<char*>(arg));
        // The closing null is not counted as an argument: for "--generate Music" the vector holds
        // four entries and the count passed is 3.
        argv.push_back(nullptr);
        ProgramArguments arguments(int(argv.size()) - 1, argv.data());
        EXPECT_STREQ(ProgramMode(arguments), c.mode) << testing::PrintToString(c.args);
    }
}

TEST_F(Application, AFolderOnTheCommandLineIsTheWindowsSource)
{
    std::string music = fTree.Folder("My Music");
    char program[] = "murvatek", headless[] = "--headless";
    // The trailing slash is deliberate: the field is expected to show the path without it.
    std::string given = music + "/";
    char* argv[] = {program, headless, given.data(), nullptr};
    int status = -1;
    // RunProgram returns only after the window has closed, so it runs beside the test. It writes
    // status by reference, which is why status is read only after the join.
    std::thread window([&] { status = RunProgram(3, argv); });
    TTFMurvatek* form = nullptr;
    // Polls for up to about five seconds, 500 rounds of 10 ms, as the window is made on the other
    // thread.
    for (int i = 0; i < 500 && !form; i++) {
        for (BWindow* shown : hl::Windows())
            form = form ? form : dynamic_cast<TTFMurvatek*>(shown);
        if (!form)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(form, nullptr) << "no window came";
    std::string source;
    bool ready = false;
    // The window can be listed before its source is filled in, so an empty field means try again.
    // Text and button state are read under one lock and so belong to the same moment.
    for (int i = 0; i < 500 && source.empty(); i++) {
        hl::Settle(form);
        form->Lock();
        source = form->TextControl1->Text();
        ready = form->Button1->IsEnabled();
        form->Unlock();
        if (source.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Closed and joined before the expectations, so the program has ended whatever they find.
    hl::RequestClose(form);
    window.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(source, music);
    EXPECT_TRUE(ready) << "as after a pick in the source panel, Go is ready";
}

// Runs the built program as a separate process, to check what a user meets: exit status 2, the
// message on the error stream and nothing on standard output.
TEST_F(Application, AnArgumentThatIsNoFolderIsAClearError)
{
    std::string notes = fTree.File("notes.txt", "hi");
    std::string music = fTree.Folder("Music");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The last case names the same valid folder twice: the number of folders is refused, even when
    // they don't differ.
    const Case cases[] = {
        {{notes}, "murvatek: cannot open '" + notes
                      + "' as the source folder: it is not a folder\n"},
        {{fTree.Path("gone")}, "murvatek: cannot open '" + fTree.Path("gone")
                                   + "' as the source folder: No such file or directory\n"},
        {{""}, "murvatek: cannot open '' as the source folder: No such file or directory\n"},
        {{music, music}, "murvatek: the window opens one source folder, not '" + music
                             + "' too\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{MURVATEK_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int status = -1;
        std::string errors;
        // Said before the window looks for a display, so it is the same without one.
        std::string out = RunProgram(argv, &status, &errors, {"DISPLAY="});
        EXPECT_EQ(status, 2) << c.message;
        EXPECT_EQ(errors, c.message);
        EXPECT_EQ(out, "");
    }
}
