// BControl: a view with a label, a value and an enabled state, that invokes: sends its message
// to its target (the window, unless set) when the user acts on it.
//
// A disabled control draws greyed and takes no mouse or keyboard input; Tab passes it by.
#pragma once

#include "platform/interface/BInvoker.h"
#include "platform/interface/BView.h"

#include <string>

namespace platform::style {
struct State;
} // namespace platform::style

class BControl : public BView, public BInvoker {
public:
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
             uint32 resizingMode, uint32 flags);
    ~BControl() override;

    void AttachedToWindow() override;
    void MakeFocus(bool focus = true) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;

    virtual void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    virtual void SetValue(int32 value);
    int32 Value() const { return fValue; }
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const { return fEnabled; }

    // Sends a copy of the message with "when", "source" and "be:value" added.
    status_t Invoke(BMessage* message = nullptr) override;

protected:
    // What a click (released inside), Space or Enter does to the control.
    virtual void Clicked() {}
    // The pointer went down inside and is still held; while it is inside, the control looks
    // pushed.
    bool IsTracking() const { return fTracking; }
    platform::style::State PaintState() const;
    // Draws the control as a check box or a radio button with its label, `on` or not.
    enum class Mark { Check, Radio };
    void DrawMark(Mark mark, bool on);

protected:
    bool NavigableNow() const override;
    bool HandlesEnter() const override { return true; }

private:

    std::string fLabel;
    int32 fValue = 0;
    bool fEnabled = true;
    bool fTracking = false;
    bool fTrackingInside = false;
};
