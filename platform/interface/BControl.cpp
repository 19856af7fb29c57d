/*
 * Turns mouse and key input into calls of Clicked(), which subclasses override to change their
 * value or invoke. MouseDown() starts tracking, MouseMoved() follows whether the pointer is
 * inside, and MouseUp() decides if it was a click; PaintState() hands the same fields to the
 * drawing code. Invoke() adds the control's details to a copy of the message and passes it to
 * BInvoker for sending.
 */
#include "platform/interface/BControl.h"

#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewPainter.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BWindow.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message, nullptr),
      fLabel(label ? label : "")
{
    SetViewColor(kPanelBackground);
    SetLowColor(kPanelBackground);
}

BControl::~BControl() = default;

void BControl::AttachedToWindow()
{
    // Controls tell their window unless told otherwise.
    if (!Messenger().IsValid() && Window())
        SetTarget(Window());
}

void BControl::MakeFocus(bool focus)
{
    // Only gaining focus is refused when disabled; giving it up must still work, as SetEnabled()
    // relies on it.
    if (focus && !fEnabled)
        return;
    BView::MakeFocus(focus);
}

bool BControl::NavigableNow() const
{
    return fEnabled && BView::NavigableNow();
}

void BControl::KeyDown(const char* bytes, int32 numBytes)
{
    if (!fEnabled || numBytes != 1)
        return;
    if (bytes[0] == B_SPACE || bytes[0] == B_ENTER)
        Clicked();
}

void BControl::MouseDown(BPoint)
{
    if (!fEnabled)
        return;
    fTracking = true;
    fTrackingInside = true;
    // Asks for pointer events outside the view too, so that a drag out of the control and a
    // release elsewhere still arrive here.
    SetMouseEventMask(B_POINTER_EVENTS);
    Invalidate();
}

void BControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fTracking)
        return;
    bool inside = Bounds().Contains(where);
    // Redraws only when the pointer crosses the edge, not on each move.
    if (inside != fTrackingInside) {
        fTrackingInside = inside;
        Invalidate();
    }
}

void BControl::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    // Tracking ends before Clicked() runs, so the control already counts as released there.
    fTracking = false;
    Invalidate();
    if (fEnabled && Bounds().Contains(where))
        Clicked();
}

void BControl::SetLabel(const char* label)
{
    std::string text = label ? label : "";
    if (text == fLabel)
        return;
    fLabel = text;
    Invalidate();
}

void BControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    Invalidate();
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    if (!enabled) {
        // Drops a press in progress, so a later release does nothing even if the control is
        // enabled again by then.
        fTracking = false;
        if (IsFocus())
            MakeFocus(false);
    }
    Invalidate();
}

status_t BControl::Invoke(BMessage* message)
{
    BMessage* base = message ? message : Message();
    if (!base)
        return B_BAD_VALUE;
    // Works on a copy, so the added fields do not pile up in the stored message over repeated
    // invocations, nor appear in the caller's.
    BMessage copy(*base);
    copy.AddInt64("when", system_time());
    copy.AddPointer("source", this);
    copy.AddInt32("be:value", fValue);
    return BInvoker::Invoke(&copy);
}

platform::style::State BControl::PaintState() const
{
    platform::style::State state;
    state.enabled = fEnabled;
    state.focused = ShowsFocus();
    state.pressed = fTracking && fTrackingInside;
    return state;
}

void BControl::DrawMark(Mark mark, bool on)
{
    platform::ViewPainter painter(*this);
    if (!painter)
        return;
    BFont font;
    GetFont(&font);
    platform::style::State state = PaintState();
    if (mark == Mark::Check)
        platform::style::CheckBox(painter.Canvas(), Bounds(), font, Label(), on, state);
    else
        platform::style::RadioButton(painter.Canvas(), Bounds(), font, Label(), on, state);
}
