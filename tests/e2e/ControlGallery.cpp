// A window with every control of the interface kit, for the real-window test: it prints each
// event it gets on standard output, one line each, and ends with status 0 when its window is
// closed.
#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BRadioButton.h"
#include "platform/interface/BStatusBar.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/BackEnd.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds a fixed set of controls in one window and turns what happens to them into lines of text a
// parent process can wait for. main picks the back end, checks for a display and runs the
// application, whose ReadyToRun opens the window. Invoked controls send their messages to the
// window's MessageReceived, while the pad reports raw mouse and key input itself; both end in say.
// It flushes after each line, because stdout into a pipe is block-buffered and the reader would
// otherwise wait for text still held here. Closing the window posts a quit to the application,
// which leads back to main and its exit status.
void say(const std::string& line)
{
    printf("%s\n", line.c_str());
    fflush(stdout);
}

// Takes the focus on a click and reports the mouse and the keys it gets.
class EventPad : public BView {
public:
    explicit EventPad(BRect frame)
        : BView(frame, "pad", B_FOLLOW_NONE, B_WILL_DRAW | B_NAVIGABLE)
    {
        SetViewColor(255, 255, 255);
    }
    void MouseDown(BPoint where) override
    {
        MakeFocus(true);
        // Coordinates are the pad's own, cut to whole numbers: a click at (300, 130) in the window
        // prints 10 5, as the pad starts at (290, 125).
        say("MouseDown pad " + std::to_string(int(where.x)) + " " + std::to_string(int(where.y)));
    }
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        // The length is passed on because one key can give several bytes, as "é" does in UTF-8.
        say("KeyDown pad " + std::string(bytes, size_t(numBytes)));
    }
    void Draw(BRect) override
    {
        SetHighColor(IsFocus() ? rgb_color{0, 90, 190, 255} : rgb_color{120, 120, 120, 255});
        StrokeRect(Bounds());
    }
};

class GalleryWindow : public BWindow {
public:
    // Both edges of a BRect count, so the frame gives 525 - 40 + 1 = 486 by 315 - 50 + 1 = 266
    // pixels. The tests check this size and probe or click at fixed points, so moving a control
    // means changing them too.
    GalleryWindow()
        : BWindow(BRect(40, 50, 525, 315), "Control gallery", B_TITLED_WINDOW_LOOK,
                  B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE)
    {
        auto* top = new BView(Bounds(), "top", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
        top->SetViewColor(216, 216, 216);
        AddChild(top);
        auto* box = new BBox(BRect(5, 5, 480, 120), "folders");
        box->SetLabel("Folders");
        top->AddChild(box);
        // Frames are relative to the parent: (5, 20) in a box at (5, 5) is (10, 25) in the window,
        // where FocusSelectionTest looks for the field. It also expects this starting text.
        box->AddChild(new BTextControl(BRect(5, 20, 450, 40), "source", "Source", "/home/user",
                                       new BMessage('SRC ')));
        auto* target = new BTextControl(BRect(5, 45, 450, 65), "target", "Target", "",
                                        new BMessage('TGT '));
        target->SetEnabled(false);
        box->AddChild(target);
        box->AddChild(new BStringView(BRect(5, 70, 300, 90), "note", "A string view"));
        auto* plain = new BBox(BRect(455, 25, 465, 35), "plain", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                               B_WILL_DRAW, B_PLAIN_BORDER);
        box->AddChild(plain);
        auto* options = new BBox(BRect(5, 125, 275, 260), "options");
        top->AddChild(options);
        auto* icons = new BCheckBox(BRect(5, 5, 100, 25), "icons", "Icons", new BMessage('ICON'));
        // Starts checked, so the first click reports "Invoked ICON 0".
        icons->SetValue(1);
        options->AddChild(icons);
        auto* off = new BCheckBox(BRect(100, 5, 200, 25), "off", "Disabled", nullptr);
        off->SetEnabled(false);
        options->AddChild(off);
        auto* small = new BRadioButton(BRect(25, 25, 100, 50), "small", "Small",
                                       new BMessage('SMAL'));
        small->SetValue(1);
        options->AddChild(small);
        options->AddChild(new BRadioButton(BRect(100, 25, 200, 50), "large", "Large",
                                           new BMessage('LARG')));
        auto* bar = new BStatusBar(BRect(5, 85, 260, 130), "bar", "Progress", "");
        bar->SetMaxValue(100);
        // Fills 40 of 100, enough for the test's probe near the left end to meet the filled part.
        bar->Update(40);
        options->AddChild(bar);
        auto* go = new BButton(BRect(325, 145, 440, 170), "go", "Go", new BMessage('GO  '));
        top->AddChild(go);
        go->MakeDefault(true);
        auto* logo = new BBox(BRect(280, 180, 480, 260), "logo", B_FOLLOW_LEFT | B_FOLLOW_TOP,
                              B_WILL_DRAW, B_NO_BORDER);
        logo->SetViewColor(51, 102, 152);
        top->AddChild(logo);
        auto* banner = new BStringView(BRect(5, 5, 185, 35), "banner", "G a l l e r y");
        // Same colour as the logo box, so the banner's background does not stand out from it.
        banner->SetViewColor(51, 102, 152);
        banner->SetHighColor(248, 248, 248);
        banner->SetFontSize(24);
        logo->AddChild(banner);
        top->AddChild(new EventPad(BRect(290, 125, 480, 139)));
    }

    void MessageReceived(BMessage* message) override
    {
        // Stays 0 when the message carries no "be:value".
        int32 value = 0;
        message->FindInt32("be:value", &value);
        // Unpacks the four-character code from the high byte down: 'ICON' gives I, C, O, N, and
        // the final 0 ends the string. Shorter codes keep their padding spaces in the output.
        char code[5] = {char(message->what >> 24), char(message->what >> 16),
                        char(message->what >> 8), char(message->what), 0};
        say(std::string("Invoked ") + code + " " + std::to_string(value));
    }

    bool QuitRequested() override
    {
        be_app->PostMessage(B_QUIT_REQUESTED);
        return true;
    }
};

class GalleryApp : public BApplication {
public:
    GalleryApp() : BApplication("application/x-vnd.murvatek-gallery") {}
    void ReadyToRun() override
    {
        auto* window = new GalleryWindow;
        window->Show();
        // Printed only after Show; RealWindowTest waits for this line before it looks for the
        // window.
        say("ready");
    }
};

} // namespace

int main(int argc, char** argv)
{
    setlocale(LC_ALL, "");
    // The back end has to be chosen before the display check and before the application is
    // constructed.
    if (argc > 1 && strcmp(argv[1], "--headless") == 0)
        platform::set_back_end(platform::BackEnd::Headless);
    std::string why;
    if (!platform::display_available(&why)) {
        fprintf(stderr, "gallery: needs a display (%s)\n", why.c_str());
        return 2;
    }
    GalleryApp app;
    app.Run();
    // A lost display also ends Run, so it is told apart here: 1 for a lost display, 0 for a normal
    // close, and 2 above when there was none to start with.
    return platform::display_was_lost() ? 1 : 0;
}
