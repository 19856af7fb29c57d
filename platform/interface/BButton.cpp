/*
 * Draws a push button and turns a click into an invocation. The default state is shared with the
 * window: each button keeps a flag for drawing, while the window holds the pointer to its one
 * default button.
 */
#include "platform/interface/BButton.h"

#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"

#include "platform/interface/BWindow.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton() = default;

void BButton::Draw(BRect)
{
    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    platform::style::State state = PaintState();
    state.isDefault = fIsDefault;
    BFont font;
    GetFont(&font);
    platform::style::Button(painter.Canvas(), Bounds(), font, Label(), state);
}

void BButton::Clicked()
{
    Invoke();
}

void BButton::AttachedToWindow()
{
    // The base class runs first and gives the button its target.
    BControl::AttachedToWindow();
    if (fIsDefault && Window())
        Window()->SetDefaultButton(this);
}

void BButton::DetachedFromWindow()
{
    // Keeps the window from holding a pointer to a button that has left it.
    if (Window() && Window()->DefaultButton() == this)
        Window()->SetDefaultButton(nullptr);
}

void BButton::MakeDefault(bool flag)
{
    BWindow* window = Window();
    // With no window yet, the flag is only remembered, and AttachedToWindow() hands it on later.
    if (!window) {
        fIsDefault = flag;
        return;
    }
    if (flag)
        window->SetDefaultButton(this);
    else if (window->DefaultButton() == this)
        window->SetDefaultButton(nullptr);
}
