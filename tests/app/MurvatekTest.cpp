// The application object: it makes and shows the main window, and hands the first entry of
// every refs message to it, never to a window that has quit.
#include "app/Murvatek.h"

#include "mainform/TFMurvatek.h"
#include "tests/TestTree.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace hl = platform::headless;

namespace {

class Application : public testing::Test {
protected:
    void SetUp() override
    {
        platform::set_back_end(platform::BackEnd::Headless);
        setenv("HOME", fTree.Root().c_str(), 1);
        setenv("XDG_CONFIG_HOME", fTree.Folder("config").c_str(), 1);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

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
    testing::internal::CaptureStdout();
    app.RefsReceived(&refs);
    ASSERT_TRUE(hl::Settle(form));
    std::string dumps = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Source(app), first);
    // One dump from the application, one from the window.
    size_t at = dumps.find("BMessage('DATA' 0x44415441)");
    ASSERT_NE(at, std::string::npos) << dumps;
    EXPECT_NE(dumps.find("BMessage('DATA' 0x44415441)", at + 1), std::string::npos) << dumps;
    EXPECT_EQ(dumps.find(second), std::string::npos) << "only the first entry";

    BMessage none(B_REFS_RECEIVED);
    app.RefsReceived(&none);
    app.AboutRequested();
    ASSERT_TRUE(hl::Settle(form));
    EXPECT_EQ(Source(app), first);

    // After the window has quit, a refs message goes nowhere and harms nothing.
    BMessenger window(form);
    form->Lock();
    form->Quit();
    EXPECT_FALSE(window.IsValid());
    app.RefsReceived(&refs);
}
