// BAlert: a small modal window with a message and up to three buttons.
//
// Go() shows it and waits until a button is pressed (returning its index); called on a window's
// thread it keeps that window painted meanwhile. Go(invoker) returns at once and sends the
// invoker's message with "which" (the button's index) when a button is pressed.
//
// The text is broken into lines so that the alert is never wider than about 420 pixels (nor
// than the screen): between words where it can be, anywhere inside a word too long for a line
// (a path); the alert grows in height instead. An alert is modal for the window it is for: the
// windows of its subset, or else the window whose thread calls Go; it opens centred over that
// window, or on the screen when it is for none.
#pragma once

#include "platform/interface/BWindow.h"

#include <memory>
#include <string>
#include <vector>

class BButton;
class BFont;
class BInvoker;
class BStringView;
class BAlert;

namespace platform {
// Our own: `text` in lines no wider than `width` pixels in `font`. Lines break at the text's
// own line ends, then at blanks (which the break takes), and inside a word only where the word
// alone is wider than a line.
std::vector<std::string> wrap_text(const BFont& font, const std::string& text, float width);
// The lines the alert shows.
std::vector<std::string> alert_lines(const BAlert* alert);
} // namespace platform

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT,
};

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL,
};

class BAlert : public BWindow {
public:
    BAlert(const char* title, const char* text, const char* button0,
           const char* button1 = nullptr, const char* button2 = nullptr,
           button_width width = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    int32 Go();
    status_t Go(BInvoker* invoker);

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    BButton* ButtonAt(int32 index) const;
    int32 CountButtons() const { return int32(fButtons.size()); }
    const char* Text() const { return fText.c_str(); }

    struct Waiter;

private:
    friend std::vector<std::string> platform::alert_lines(const BAlert* alert);

    void Pressed(int32 index);
    void PlaceForShowing();

    std::string fText;
    std::vector<std::string> fLines;
    std::vector<BButton*> fButtons;
    std::shared_ptr<Waiter> fWaiter;
    BInvoker* fInvoker = nullptr;
    alert_type fType;
};
