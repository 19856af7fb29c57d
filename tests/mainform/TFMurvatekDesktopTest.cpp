// The main window and the desktop around it: what a file manager drops on it lands in the field
// it was dropped on (a folder anywhere is the source, a file on the background picture field is
// the picture), everything else is refused before the drop and after it, and the logo's words
// open the home page as its picture does.
#include "mainform/TFMurvatek.h"

#include "tests/TestTree.h"
#include "tests/mainform/ShownMainWindow.h"

#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

// Works the main window from outside through the headless driver: it drops URI lists and clicks at
// the centre of a view, waits with Settle until the window has dealt with them, then reads the
// fields. The window is shared with its own thread, so its controls are touched only between Lock
// and Unlock. Tests that wait for a panel or another program poll with a time limit, since Settle
// on the main window does not cover those.
class Desktop : public ShownMainWindow {
protected:
    // The text is copied while the window is locked, so the caller can compare it after the window
    // is free to change again.
    std::string Text(BTextControl* control)
    {
        fWindow->Lock();
        std::string text = control->Text();
        fWindow->Unlock();
        return text;
    }

    bool GoEnabled()
    {
        fWindow->Lock();
        bool enabled = fWindow->Button1->IsEnabled();
        fWindow->Unlock();
        return enabled;
    }
};

// One line of a URI list, ended by CR and LF, so two results can be joined into a list of two. The
// path goes in unescaped: "My Music" keeps its space, and the drop must accept that as well as
// "%20".
std::string uri(const std::string& path)
{
    return "file://" + path + "\r\n";
}

} // namespace

TEST_F(Desktop, ADropLandsInTheFieldItIsDroppedOnOrIsRefused)
{
    const std::string music = fTree.Folder("My Music");
    const std::string picture = fTree.File("back.png", "png");
    const std::string other = fTree.Folder("Other");
    // These values index the targets array in the loop below, so both must keep the same order.
    enum Where { SourceField, PictureField, Logo, GoButton };
    struct Case {
        const char* what;
        std::string uriList;
        Where where;
        bool taken;
        std::string source;  // the source field afterwards
        std::string image;   // the picture field afterwards
    };
    // The Go button case comes with a host name, an escaped space and a trailing slash, yet must
    // give the same plain path as the first case. Refused cases expect both fields empty, which
    // shows that nothing was partly taken.
    const Case cases[] = {
        {"a folder on the source field", uri(music), SourceField, true, music, ""},
        {"a folder on the logo", uri(music), Logo, true, music, ""},
        {"a folder on the Go button, as a file manager escapes and ends it",
         "file://localhost" + fTree.Root() + "/My%20Music/\r\n", GoButton, true, music, ""},
        {"a file on the picture field", uri(picture), PictureField, true, "", picture},
        {"a folder on the picture field", uri(music), PictureField, false, "", ""},
        {"a file elsewhere", uri(picture), SourceField, false, "", ""},
        {"two folders at once", uri(music) + uri(other), SourceField, false, "", ""},
        {"a folder that is gone", uri(fTree.Path("gone")), SourceField, false, "", ""},
        {"another machine's folder", "file://elsewhere.example" + music + "\r\n", SourceField,
         false, "", ""},
        {"a web address", "https://example.org/\r\n", Logo, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases use the same window, so both fields are emptied first. Otherwise a path left
        // by an earlier case could pass for the result of this one.
        fWindow->Lock();
        fWindow->TextControl1->SetText("");
        fWindow->TextControl8->SetText("");
        fWindow->Unlock();
        BView* targets[] = {fWindow->TextControl1, fWindow->TextControl8, fWindow->Box5,
                            fWindow->Button1};
        BPoint where = Centre(targets[c.where]);
        // The pointer shows the answer before the drop, and the drop gets the same one.
        EXPECT_EQ(hl::DragOver(fWindow, where, c.uriList), c.taken);
        EXPECT_EQ(hl::Drop(fWindow, where, c.uriList), c.taken);
        ASSERT_TRUE(hl::Settle(fWindow));
        EXPECT_EQ(Text(fWindow->TextControl1), c.source);
        EXPECT_EQ(Text(fWindow->TextControl8), c.image);
    }
}

TEST_F(Desktop, ADroppedSourceMakesTheWindowReadyAsAPickedOneDoes)
{
    const std::string music = fTree.Folder("Music");
    // Go has to start disabled, or finding it enabled after the drop would prove nothing.
    ASSERT_FALSE(GoEnabled());
    ASSERT_TRUE(hl::Drop(fWindow, Centre(fWindow->TextControl1), uri(music)));
    ASSERT_TRUE(hl::Settle(fWindow));
    EXPECT_EQ(Text(fWindow->TextControl1), music);
    EXPECT_TRUE(GoEnabled());
    fWindow->Lock();
    EXPECT_TRUE(fWindow->TextControl2->IsEnabled());
    EXPECT_TRUE(fWindow->Button1->IsDefault());
    fWindow->Unlock();
}

TEST_F(Desktop, NothingLandsWhileAPanelKeepsTheWindowFromInput)
{
    const std::string music = fTree.Folder("Music");
    // A click on this box opens the source panel.
    hl::Click(fWindow, Centre(fWindow->Box2));
    ASSERT_TRUE(hl::Settle(fWindow));
    BWindow* panel = nullptr;
    // The panel may appear some time after the click, so any other shown window is looked for up
    // to 500 times, 10 ms apart: about five seconds in all.
    for (int i = 0; i < 500 && !panel; i++) {
        for (BWindow* window : hl::Windows())
            if (window != fWindow && hl::IsShown(window))
                panel = window;
        if (!panel)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(panel, nullptr) << "the source panel did not open";
    EXPECT_FALSE(hl::DragOver(fWindow, Centre(fWindow->TextControl1), uri(music)));
    EXPECT_FALSE(hl::Drop(fWindow, Centre(fWindow->TextControl1), uri(music)));
    ASSERT_TRUE(hl::Settle(fWindow));
    EXPECT_EQ(Text(fWindow->TextControl1), "");

    hl::RequestClose(panel);
    for (int i = 0; i < 500 && hl::IsShown(panel); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(hl::IsShown(panel));
    ASSERT_TRUE(hl::Settle(fWindow));
    // The same drop is now taken, so it was the open panel that had it refused, not the folder or
    // the place.
    EXPECT_TRUE(hl::Drop(fWindow, Centre(fWindow->TextControl1), uri(music)));
}

TEST_F(Desktop, TheLogosWordsOpenTheHomePage)
{
    std::string record = fTree.Path("opened.txt");
    std::string opener = fTree.File("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '"
                                                        + record + "'\n");
    // Without the execute bit the script could not be run as a command.
    chmod(opener.c_str(), 0755);
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (fTree.Path("bin") + ":" + oldPath).c_str(), 1);
    setenv("MURVATEK_HOME_PAGE", "https://example.org/", 1);
    hl::Click(fWindow, Centre(fWindow->StringView5));
    hl::Click(fWindow, Centre(fWindow->StringView6));
    ASSERT_TRUE(hl::Settle(fWindow));
    std::string opened;
    // The opener runs as a process of its own, so its output can come after the window has
    // settled. The loop ends once the record is as long as two full lines, or after about three
    // seconds.
    for (int i = 0; i < 300; i++) {
        opened = ReadFile(record);
        if (opened.size() >= 2 * std::string("https://example.org/\n").size())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The environment belongs to the whole test process, so the search path and home page are put
    // back for the tests that follow.
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("MURVATEK_HOME_PAGE");
    // Comparing the whole record also catches a click that opens the page twice.
    EXPECT_EQ(opened, "https://example.org/\nhttps://example.org/\n")
        << "the name and the maker's line each open the page once";
}
