// The main window's folder panels on the headless screen: the folder each opens in, and the
// language its own texts speak.
#include "mainform/TFMurvatek.h"

#include "tests/TestTree.h"
#include "tests/mainform/ShownMainWindow.h"

#include "platform/interface/BButton.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BackEnd.h"
#include "platform/interface/headless/HeadlessDriver.h"
#include "platform/storage/PathText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace hl = platform::headless;

namespace {

// Opens a folder panel by clicking a browse box, reads its texts by view name and closes it, so
// that one main window can go through many panels in a row. SetField comes before OpenPanel,
// because the tests expect the panel to take its folder from the field's text at the click.
// OpenPanel returns the first shown window other than the main one, so ClosePanel must hide a
// panel before the next is opened, or the old one could be returned again.
class MainWindowPanel : public ShownMainWindow {
protected:
    // Clicks the browse box and waits for its panel to show.
    BWindow* OpenPanel(BView* box)
    {
        hl::Click(fWindow, Centre(box));
        EXPECT_TRUE(hl::Settle(fWindow));
        // The panel is a window of its own and may show after the main window has settled, hence
        // the polling: 500 rounds of 10 ms, about five seconds before the null return.
        for (int i = 0; i < 500; i++) {
            for (BWindow* window : hl::Windows()) {
                if (window != fWindow && hl::IsShown(window)) {
                    EXPECT_TRUE(hl::Settle(window));
                    return window;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no panel showed";
        return nullptr;
    }

    // Waits about five seconds at most for the panel to hide. A failed ASSERT leaves this method
    // alone, not the test that called it.
    void ClosePanel(BWindow* panel)
    {
        hl::RequestClose(panel);
        for (int i = 0; i < 500 && hl::IsShown(panel); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(hl::IsShown(panel));
    }

    // A name that is not found, or a view that is neither a string view nor a button, gives an
    // empty string, so the caller's comparison fails with a readable message instead of crashing
    // on a null view.
    static std::string ViewText(BWindow* panel, const char* name)
    {
        panel->Lock();
        BView* view = panel->FindView(name);
        std::string text;
        if (auto* string = dynamic_cast<BStringView*>(view))
            text = string->Text();
        else if (auto* button = dynamic_cast<BButton*>(view))
            text = button->Label();
        panel->Unlock();
        return text;
    }

    void SetField(BTextControl* field, const std::string& text)
    {
        fWindow->Lock();
        field->SetText(text.c_str());
        fWindow->Unlock();
    }
};

} // namespace

// The order of the steps is part of the test. The eighth names a file in the target's field and
// must open in "pictures", the folder the picture's panel showed one step earlier, so the last
// folder is shared between the three boxes.
TEST_F(MainWindowPanel, OpensInTheFieldsFolderElseTheLastUsedElseHome)
{
    fTree.Folder("music/rock");
    fTree.Folder("site");
    fTree.File("pictures/sky.jpg", "j");
    fTree.File("notes.txt", "n");
    struct Step {
        int box; // 1 source, 2 target, 5 picture
        std::string field; // relative to home; "" leaves the field empty
        std::string opensIn;
    };
    // One after another in one window: each panel is the last used for the next.
    const std::vector<Step> steps = {
        {1, "", ""},                           // nothing used yet: home
        {1, "notes.txt", ""},                  // a file is no folder
        {1, "music/rock", "music/rock"},
        {2, "site", "site"},
        {1, "", "site"},                       // empty: where the last panel was
        {1, "gone/away", "site"},              // not there
        {5, "pictures/sky.jpg", "pictures"},   // a picture: the folder it is in
        {2, "notes.txt", "pictures"},
        {1, "music", "music"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.box) + " " + step.field);
        BTextControl* field = step.box == 1 ? fWindow->TextControl1
            : step.box == 2                 ? fWindow->TextControl2
                                            : fWindow->TextControl8;
        BView* box = step.box == 1 ? static_cast<BView*>(fWindow->Box2)
            : step.box == 2        ? static_cast<BView*>(fWindow->Box3)
                                   : static_cast<BView*>(fWindow->Box10);
        // An empty step must clear the field. Home plus "/" would name a real folder, and the
        // fallback would go untested.
        SetField(field, step.field.empty() ? "" : fHome + "/" + step.field);
        BWindow* panel = OpenPanel(box);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(ViewText(panel, "path"),
                  step.opensIn.empty() ? fHome : fHome + "/" + step.opensIn);
        ClosePanel(panel);
    }
}

TEST_F(MainWindowPanel, PanelSpeaksTheWindowsLanguage)
{
    fTree.Folder("src/one");
    fTree.File("src/a.txt", "a");
    fTree.File("src/b.txt", "b");
    struct Case {
        bool english;
        int box; // 1 source, 2 target, 5 picture
        const char* title;
        const char* up;
        const char* cancel;
        const char* confirm;
        const char* status;
    };
    const Case cases[] = {
        {false, 1, "Mappa kiválasztása", "\xe2\x86\x91 Fel", "Mégse", "Megnyitás",
         "1 mappa, 2 fájl"},
        {false, 2, "Mappa kiválasztása", "\xe2\x86\x91 Fel", "Mégse", "Mentés ide",
         "1 mappa, 2 fájl"},
        {false, 5, "Megnyitás", "\xe2\x86\x91 Fel", "Mégse", "Megnyitás", "1 mappa, 2 fájl"},
        {true, 1, "Select a folder", "\xe2\x86\x91 Up", "Cancel", "Open", "1 folder, 2 files"},
        {true, 2, "Select a folder", "\xe2\x86\x91 Up", "Cancel", "Save here",
         "1 folder, 2 files"},
        {true, 5, "Open", "\xe2\x86\x91 Up", "Cancel", "Open", "1 folder, 2 files"},
        // And back again.
        {false, 1, "Mappa kiválasztása", "\xe2\x86\x91 Fel", "Mégse", "Megnyitás",
         "1 mappa, 2 fájl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.box));
        fWindow->Lock();
        // The language is switched through the handlers themselves, so the lock has to be held
        // here on the test's thread.
        if (c.english)
            fWindow->usa();
        else
            fWindow->Box11MouseUp(BPoint(0, 0));
        fWindow->Unlock();
        BTextControl* field = c.box == 1 ? fWindow->TextControl1
            : c.box == 2                 ? fWindow->TextControl2
                                         : fWindow->TextControl8;
        // The same folder serves the three boxes. It holds one folder and two files, which the
        // status line must count. For the picture's field it is a folder and not a file, so the
        // panel opens in it and not in its parent.
        SetField(field, fHome + "/src");
        BView* box = c.box == 1 ? static_cast<BView*>(fWindow->Box2)
            : c.box == 2        ? static_cast<BView*>(fWindow->Box3)
                                : static_cast<BView*>(fWindow->Box10);
        BWindow* panel = OpenPanel(box);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(hl::ScreenTitle(panel), c.title);
        EXPECT_EQ(ViewText(panel, "up"), c.up);
        EXPECT_EQ(ViewText(panel, "cancel"), c.cancel);
        EXPECT_EQ(ViewText(panel, "default"), c.confirm);
        EXPECT_EQ(ViewText(panel, "status"), c.status);
        ClosePanel(panel);
    }
}
