// Control adapters: platform controls whose events become calls of the form's handler methods.
//
// Every adapter derives from a platform control and from TViewEventSource<T>, which holds the
// owner form and one slot per view event: a pointer to a member function of the form class T.
// Each hook first lets the platform control do its own work and then, when the event's slot is
// set, calls the form's handler with the same arguments, so a handler always sees the state the
// platform left behind. Events thus reach the form synchronously on the window's thread, with
// no message queued and nothing allocated.
//
// The focus events have no hook of their own on the platform: the window redraws a control when
// its focus changes, and the adapters raise OnGotFocus or OnLostFocus from that redraw, before
// the control is drawn.
#pragma once

#include "platform/interface/BBox.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BCheckBox.h"
#include "platform/interface/BRadioButton.h"
#include "platform/interface/BStringView.h"
#include "platform/interface/BTextControl.h"
#include "platform/interface/BTextView.h"

#include <cmath>

// These types appear here only as pointers that are passed on, so their names are enough for this
// header. A handler that looks inside a font, a message or a scroll view needs that type's own
// header.
class BFont;
class BMessage;
class BScrollView;

// An adapter is always destroyed as a platform view, never through TViewEventSource, so the
// event source needs no virtual destructor of its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

template <class T>
class TViewEventSource {
public:
    // The owner is kept as a plain pointer and is neither checked nor freed here. It is followed
    // only once a slot is found set, so it must stay valid for as long as an adapter with a filled
    // slot can receive events.
    explicit TViewEventSource(T* owner) : fOwner(owner) {}

    // Each slot starts empty and holds one handler, so a second assignment replaces the first and
    // assigning nullptr silences the event. Access is checked where the form writes &Form::Method,
    // so a form can hand over its own private methods. Slots are filled after construction, so an
    // event raised while the adapter is being built finds them empty.
    void (T::*OnAllAttached)() = nullptr;
    void (T::*OnAttachedToWindow)() = nullptr;
    void (T::*OnAllDetached)() = nullptr;
    void (T::*OnDetachedFromWindow)() = nullptr;
    void (T::*OnDraw)(BRect updateRect) = nullptr;
    void (T::*OnFrameMoved)(BPoint newPosition) = nullptr;
    void (T::*OnFrameResized)(float newWidth, float newHeight) = nullptr;
    void (T::*OnKeyDown)(const char* bytes, int32 numBytes) = nullptr;
    void (T::*OnKeyUp)(const char* bytes, int32 numBytes) = nullptr;
    void (T::*OnGotFocus)() = nullptr;
    void (T::*OnLostFocus)() = nullptr;
    void (T::*OnMouseDown)(BPoint where) = nullptr;
    void (T::*OnMouseUp)(BPoint where) = nullptr;
    // The drag message is passed through untouched. The adapter neither keeps nor deletes it, so a
    // handler gets exactly the pointer that the platform gave the hook.
    void (T::*OnMouseMoved)(BPoint where, uint32 transit, const BMessage* dragMessage) = nullptr;
    void (T::*OnPulse)() = nullptr;
    void (T::*OnTargetedByScrollView)(BScrollView* scrollView) = nullptr;
    void (T::*OnWindowActivated)(bool active) = nullptr;
    void (T::*OnSetFont)(const BFont* font, uint32 mask) = nullptr;

    // The base class depends on T, so adapters must write this->fOwner: in a template, a bare
    // fOwner would not be looked up in that base.
    T* fOwner;

protected:
    // The Do operations stand between the platform hooks and the slots. They are virtual so that
    // an adapter can add behaviour to an event without replacing the hook, as TBox does with
    // DoKeyDown. The slot test is required in each of them, because calling through a null member
    // pointer is undefined.
    virtual void DoAllAttached()
    {
        if (OnAllAttached)
            (fOwner->*OnAllAttached)();
    }
    virtual void DoAttachedToWindow()
    {
        if (OnAttachedToWindow)
            (fOwner->*OnAttachedToWindow)();
    }
    virtual void DoAllDetached()
    {
        if (OnAllDetached)
            (fOwner->*OnAllDetached)();
    }
    virtual void DoDetachedFromWindow()
    {
        if (OnDetachedFromWindow)
            (fOwner->*OnDetachedFromWindow)();
    }
    // The adapters call this at the end of their Draw, after the platform control has painted
    // itself. What an OnDraw handler paints therefore lies on top of the control's own picture.
    virtual void DoDraw(BRect updateRect)
    {
        if (OnDraw)
            (fOwner->*OnDraw)(updateRect);
    }
    virtual void DoFrameMoved(BPoint newPosition)
    {
        if (OnFrameMoved)
            (fOwner->*OnFrameMoved)(newPosition);
    }
    virtual void DoFrameResized(float newWidth, float newHeight)
    {
        if (OnFrameResized)
            (fOwner->*OnFrameResized)(newWidth, newHeight);
    }
    virtual void DoKeyDown(const char* bytes, int32 numBytes)
    {
        if (OnKeyDown)
            (fOwner->*OnKeyDown)(bytes, numBytes);
    }
    virtual void DoKeyUp(const char* bytes, int32 numBytes)
    {
        if (OnKeyUp)
            (fOwner->*OnKeyUp)(bytes, numBytes);
    }
    virtual void DoMouseDown(BPoint where)
    {
        if (OnMouseDown)
            (fOwner->*OnMouseDown)(where);
    }
    virtual void DoMouseUp(BPoint where)
    {
        if (OnMouseUp)
            (fOwner->*OnMouseUp)(where);
    }
    virtual void DoMouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage)
    {
        if (OnMouseMoved)
            (fOwner->*OnMouseMoved)(where, transit, dragMessage);
    }
    // With no handler set, a pulse costs the platform's own work plus this one test.
    virtual void DoPulse()
    {
        if (OnPulse)
            (fOwner->*OnPulse)();
    }
    virtual void DoTargetedByScrollView(BScrollView* scrollView)
    {
        if (OnTargetedByScrollView)
            (fOwner->*OnTargetedByScrollView)(scrollView);
    }
    virtual void DoWindowActivated(bool active)
    {
        if (OnWindowActivated)
            (fOwner->*OnWindowActivated)(active);
    }
    virtual void DoSetFont(const BFont* font, uint32 mask)
    {
        if (OnSetFont)
            (fOwner->*OnSetFont)(font, mask);
    }

    // For the control adapters' Draw: the focus events of a redraw caused by a focus change.
    void RaiseFocusEvent(bool hasFocus)
    {
        // At most one of the two handlers runs. Gaining the focus with no OnGotFocus set does
        // nothing and does not fall through to OnLostFocus. The caller must first make sure that
        // the focus really is changing, since this method keeps no earlier state to compare with.
        if (hasFocus) {
            if (OnGotFocus)
                (fOwner->*OnGotFocus)();
        } else if (OnLostFocus) {
            (fOwner->*OnLostFocus)();
        }
    }
};

// The hooks every adapter overrides alike: the platform base's hook, then the Do operation.
// `Base` is the adapter's platform control class.
#define MURVATEK_FORWARD_VIEW_HOOKS(Base)                                                    \
    void AttachedToWindow() override                                                       \
    {                                                                                      \
        Base::AttachedToWindow();                                                          \
        this->DoAttachedToWindow();                                                        \
    }                                                                                      \
    void AllAttached() override                                                            \
    {                                                                                      \
        Base::AllAttached();                                                               \
        this->DoAllAttached();                                                             \
    }                                                                                      \
    void DetachedFromWindow() override                                                     \
    {                                                                                      \
        Base::DetachedFromWindow();                                                        \
        this->DoDetachedFromWindow();                                                      \
    }                                                                                      \
    void AllDetached() override                                                            \
    {                                                                                      \
        Base::AllDetached();                                                               \
        this->DoAllDetached();                                                             \
    }

// The class that expands this must derive from both Base and TViewEventSource<T>. The this->
// before each Do call is needed because those names live in a base that depends on T; it also lets
// an adapter's override run. SetFont differs from the rest: it calls BView::SetFont by name
// whatever Base is. Draw is left out because the adapters differ there, some having to raise focus
// events before they paint.
#define MURVATEK_FORWARD_INPUT_HOOKS(Base)                                                   \
    void MouseDown(BPoint where) override                                                  \
    {                                                                                      \
        Base::MouseDown(where);                                                            \
        this->DoMouseDown(where);                                                          \
    }                                                                                      \
    void MouseUp(BPoint where) override                                                    \
    {                                                                                      \
        Base::MouseUp(where);                                                              \
        this->DoMouseUp(where);                                                            \
    }                                                                                      \
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override    \
    {                                                                                      \
        Base::MouseMoved(where, transit, dragMessage);                                     \
        this->DoMouseMoved(where, transit, dragMessage);                                   \
    }                                                                                      \
    void WindowActivated(bool active) override                                             \
    {                                                                                      \
        Base::WindowActivated(active);                                                     \
        this->DoWindowActivated(active);                                                   \
    }                                                                                      \
    void KeyDown(const char* bytes, int32 numBytes) override                               \
    {                                                                                      \
        Base::KeyDown(bytes, numBytes);                                                    \
        this->DoKeyDown(bytes, numBytes);                                                  \
    }                                                                                      \
    void KeyUp(const char* bytes, int32 numBytes) override                                 \
    {                                                                                      \
        Base::KeyUp(bytes, numBytes);                                                      \
        this->DoKeyUp(bytes, numBytes);                                                    \
    }                                                                                      \
    void Pulse() override                                                                  \
    {                                                                                      \
        Base::Pulse();                                                                     \
        this->DoPulse();                                                                   \
    }                                                                                      \
    void FrameMoved(BPoint newPosition) override                                           \
    {                                                                                      \
        Base::FrameMoved(newPosition);                                                     \
        this->DoFrameMoved(newPosition);                                                   \
    }                                                                                      \
    void FrameResized(float newWidth, float newHeight) override                            \
    {                                                                                      \
        Base::FrameResized(newWidth, newHeight);                                           \
        this->DoFrameResized(newWidth, newHeight);                                         \
    }                                                                                      \
    void TargetedByScrollView(BScrollView* scrollView) override                            \
    {                                                                                      \
        Base::TargetedByScrollView(scrollView);                                            \
        this->DoTargetedByScrollView(scrollView);                                          \
    }                                                                                      \
    void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override                     \
    {                                                                                      \
        BView::SetFont(font, mask);                                                        \
        this->DoSetFont(font, mask);                                                       \
    }

// The one adapter here that overrides a Do operation: it turns a key press into the mouse events a
// form already handles, so a clickable box needs no keyboard code in the form.
template <class T>
class TBox : public BBox, public TViewEventSource<T> {
public:
    // The default flags include B_FRAME_EVENTS, which the other adapters' defaults leave out. No
    // adapter's defaults include B_PULSE_NEEDED, so a form that wants OnPulse passes flags that
    // have it.
    TBox(T* owner, BRect frame, const char* name = nullptr,
         uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
         uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP,
         border_style border = B_FANCY_BORDER)
        : BBox(frame, name, resizingMode, flags, border), TViewEventSource<T>(owner)
    {
    }
    // The override makes the compiler insist that the platform base has a virtual destructor,
    // which deleting an adapter through a view pointer relies on.
    ~TBox() override {}

    MURVATEK_FORWARD_VIEW_HOOKS(BBox)
    void Draw(BRect updateRect) override
    {
        // The frame is painted first, so an OnDraw handler can fill the box with a picture or a
        // colour without it being painted over in this redraw.
        BBox::Draw(updateRect);
        this->DoDraw(updateRect);
    }
    // For a key, this expansion's KeyDown runs BBox::KeyDown and then reaches the DoKeyDown
    // override below, not the plain one in the event source.
    MURVATEK_FORWARD_INPUT_HOOKS(BBox)

protected:
    // A box the form acts on when it is clicked (a browse box, a flag, a picture) is a focus
    // stop like a button: it shows the focus mark, and Space or Enter on it is a click in its
    // middle. A box that only groups other views is no stop.
    bool Clickable() const { return this->OnMouseDown || this->OnMouseUp; }
    // The slots are looked at on every call, so filling or clearing a mouse slot turns the box
    // into a focus stop, or back, without any flag being changed. BBox can still refuse a
    // clickable box.
    bool NavigableNow() const override { return Clickable() && BBox::NavigableNow(); }
    // Enter is claimed only while DoKeyDown would act on it. The two conditions must stay in step,
    // or a box would claim a key that it then ignores.
    bool HandlesEnter() const override { return Clickable(); }
    bool WantsFocusMark() const override { return Clickable(); }
    void DoKeyDown(const char* bytes, int32 numBytes) override
    {
        // The form's own OnKeyDown handler comes first and sees every key, including the Space or
        // Enter that becomes a click below. The qualified name is needed, since a plain call would
        // come back to this override without end.
        TViewEventSource<T>::DoKeyDown(bytes, numBytes);
        // The length is tested first, so bytes[0] is read only when there is exactly one byte. An
        // empty key or a character of several bytes ends here. Clickable is asked after the key
        // handler has run, so a slot which that handler changed already counts.
        if (numBytes != 1 || (bytes[0] != B_SPACE && bytes[0] != B_ENTER) || !Clickable())
            return;
        // The middle is rounded down to whole coordinates. Bounds of 0 to 20 by 0 to 14 give (10,
        // 7), while a width of 0 to 15 gives 7.5 and so 7. Floor rounds negative bounds the same
        // way: -5 to 0 gives -3.
        BRect bounds = Bounds();
        BPoint middle(std::floor((bounds.left + bounds.right) / 2),
                      std::floor((bounds.top + bounds.bottom) / 2));
        // The Do operations are called directly, so only the form's handlers run and BBox's own
        // mouse handling does not. Press and release both happen within one key press, and an
        // empty slot is skipped. The press handler must not delete the box, because the release
        // still reads its slots.
        this->DoMouseDown(middle);
        this->DoMouseUp(middle);
    }
};

// Adds no event of its own. It only makes the common view events of a text line, such as a click
// on it, available to the form.
template <class T>
class TStringView : public BStringView, public TViewEventSource<T> {
public:
    TStringView(T* owner, BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW)
        : BStringView(frame, name, text, resizingMode, flags), TViewEventSource<T>(owner)
    {
    }
    ~TStringView() override {}

    MURVATEK_FORWARD_VIEW_HOOKS(BStringView)
    void Draw(BRect updateRect) override
    {
        // The text is drawn before the handler runs, so OnDraw adds to the line and does not lie
        // beneath it.
        BStringView::Draw(updateRect);
        this->DoDraw(updateRect);
    }
    MURVATEK_FORWARD_INPUT_HOOKS(BStringView)
};

// Adds OnChanged to the common events. The form gets the text itself as an argument and need not
// unpack a message or look the control up.
template <class T>
class TTextControl : public BTextControl, public TViewEventSource<T> {
public:
    TTextControl(T* owner, BRect frame, const char* name, const char* label, const char* text,
                 BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE)
        : BTextControl(frame, name, label, text, message, resizingMode, flags),
          TViewEventSource<T>(owner)
    {
    }
    ~TTextControl() override {}

    MURVATEK_FORWARD_VIEW_HOOKS(BTextControl)
    // The focus sits in the inner text view, never in the control itself.
    void Draw(BRect updateRect) override
    {
        // The test keeps ordinary redraws, such as one after an Invalidate, from being reported as
        // focus changes. The handler runs ahead of the drawing below, so what it changes in the
        // control can still show in this same redraw.
        if (IsFocusChanging())
            this->RaiseFocusEvent(TextView()->IsFocus());
        BTextControl::Draw(updateRect);
        this->DoDraw(updateRect);
    }
    MURVATEK_FORWARD_INPUT_HOOKS(BTextControl)

    // The handler gets the whole text as it stands after the commit.
    status_t Invoke(BMessage* message = nullptr) override
    {
        // The handler is called whatever the status is, so it does not depend on a message having
        // been delivered. The status goes back to the caller unchanged.
        status_t status = BTextControl::Invoke(message);
        if (OnChanged)
            (this->fOwner->*OnChanged)(Text());
        return status;
    }

    // Called from Invoke alone. The adapter does not watch single keystrokes for it; a form that
    // wants those uses OnKeyDown or OnKeyUp.
    void (T::*OnChanged)(const char* text) = nullptr;
};

// Adds OnChecked, which hands the form the box's state as a bool in place of the platform's
// integer value.
template <class T>
class TCheckBox : public BCheckBox, public TViewEventSource<T> {
public:
    TCheckBox(T* owner, BRect frame, const char* name, const char* label, BMessage* message,
              uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
              uint32 flags = B_WILL_DRAW | B_NAVIGABLE)
        : BCheckBox(frame, name, label, message, resizingMode, flags), TViewEventSource<T>(owner)
    {
    }
    ~TCheckBox() override {}

    MURVATEK_FORWARD_VIEW_HOOKS(BCheckBox)
    void Draw(BRect updateRect) override
    {
        // Unlike in the text control, the control itself holds the focus here, so it is asked
        // directly.
        if (IsFocusChanging())
            this->RaiseFocusEvent(IsFocus());
        BCheckBox::Draw(updateRect);
        this->DoDraw(updateRect);
    }
    MURVATEK_FORWARD_INPUT_HOOKS(BCheckBox)

    // The value is read after the platform's invoke, so the handler gets the new state.
    status_t Invoke(BMessage* message = nullptr) override
    {
        status_t status = BCheckBox::Invoke(message);
        // Zero is reported as false and every other value as true. The state is handed over even
        // when the platform's invoke returned an error.
        if (OnChecked)
            (this->fOwner->*OnChecked)(Value() != 0);
        return status;
    }

    // Called from Invoke alone: this adapter does not override SetValue, so it adds no call of its
    // own when code sets the value.
    void (T::*OnChecked)(bool checked) = nullptr;
};

// Works like the check box, but the event belongs to the button that was invoked. Nothing here
// tells the form about another button of the group being turned off, so a handler should derive
// the group's state from the button that reports.
template <class T>
class TRadioButton : public BRadioButton, public TViewEventSource<T> {
public:
    TRadioButton(T* owner, BRect frame, const char* name, const char* label, BMessage* message,
                 uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
                 uint32 flags = B_WILL_DRAW | B_NAVIGABLE)
        : BRadioButton(frame, name, label, message, resizingMode, flags),
          TViewEventSource<T>(owner)
    {
    }
    ~TRadioButton() override {}

    MURVATEK_FORWARD_VIEW_HOOKS(BRadioButton)
    void Draw(BRect updateRect) override
    {
        if (IsFocusChanging())
            this->RaiseFocusEvent(IsFocus());
        BRadioButton::Draw(updateRect);
        this->DoDraw(updateRect);
    }
    MURVATEK_FORWARD_INPUT_HOOKS(BRadioButton)

    status_t Invoke(BMessage* message = nullptr) override
    {
        // The platform's invoke must come first here too, since Value is read after it and the
        // handler is to get the state that the invoke left.
        status_t status = BRadioButton::Invoke(message);
        if (OnChecked)
            (this->fOwner->*OnChecked)(Value() != 0);
        return status;
    }

    void (T::*OnChecked)(bool checked) = nullptr;
};

// Adds OnInvoked, which takes no arguments because a push button has no value to report. A form
// with several buttons gives each its own method to tell them apart.
template <class T>
class TButton : public BButton, public TViewEventSource<T> {
public:
    TButton(T* owner, BRect frame, const char* name, const char* label, BMessage* message,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_WILL_DRAW | B_NAVIGABLE)
        : BButton(frame, name, label, message, resizingMode, flags), TViewEventSource<T>(owner)
    {
    }
    ~TButton() override {}

    MURVATEK_FORWARD_VIEW_HOOKS(BButton)
    void Draw(BRect updateRect) override
    {
        // The focus event precedes both the platform's drawing and OnDraw, so a form that notes
        // the focus in its handler can already use that note in the OnDraw of the same redraw.
        if (IsFocusChanging())
            this->RaiseFocusEvent(IsFocus());
        BButton::Draw(updateRect);
        this->DoDraw(updateRect);
    }
    MURVATEK_FORWARD_INPUT_HOOKS(BButton)

    // A button made without a message still reaches its handler.
    status_t Invoke(BMessage* message = nullptr) override
    {
        // The status is kept in a local and the slot is tested without regard to it, which is what
        // lets a button whose message could not be sent still call the form.
        status_t status = BButton::Invoke(message);
        if (OnInvoked)
            (this->fOwner->*OnInvoked)();
        return status;
    }

    // SetDefault and Default only forward to the platform's MakeDefault and IsDefault and keep no
    // state of their own, so both pairs of names agree. They are virtual, but a direct call of
    // MakeDefault does not pass through an override of SetDefault.
    virtual void SetDefault(bool flag) { MakeDefault(flag); }
    virtual bool Default() const { return IsDefault(); }

    void (T::*OnInvoked)() = nullptr;
};

#undef MURVATEK_FORWARD_VIEW_HOOKS
#undef MURVATEK_FORWARD_INPUT_HOOKS

#pragma GCC diagnostic pop
