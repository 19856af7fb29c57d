// BWindow: a looper with a tree of views, shown on a screen through a display back end.
//
// The window's thread starts at the first Show. It sleeps in one poll() on the display, its
// message queue and its next pulse; input becomes messages dispatched to views; drawing is
// "mark now, paint later": Invalidate marks, and the loop paints each marked area once when it
// is idle, into one back buffer, and hands only the changed pixels to the screen. A handler that
// runs for long keeps the window painted with UpdateIfNeeded; input that arrives meanwhile
// waits until the handler has returned.
#pragma once

#include "platform/app/BLooper.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"

#include <memory>

class BButton;
class BView;

class BWindow : public BLooper {
public:
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;

    void Quit() override;
    bool QuitRequested() override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;

    // Hooks.
    virtual void FrameMoved(BPoint newPosition);
    virtual void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces);
    virtual void WorkspaceActivated(int32 workspace, bool active);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void Minimize(bool minimize);
    virtual void Zoom(BPoint origin, float width, float height);
    virtual void ScreenChanged(BRect screenSize, color_space depth);
    virtual void MenusBeginning();
    virtual void MenusEnded();
    virtual void WindowActivated(bool active);
    virtual void Show();
    virtual void Hide();

    // Zooms to the screen's size, unless the window is not zoomable.
    void Zoom();
    void Activate(bool active = true);
    bool IsHidden() const;
    bool IsMinimized() const;
    bool IsActive() const;

    // Views.
    void AddChild(BView* child, BView* before = nullptr);
    bool RemoveChild(BView* child);
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* CurrentFocus() const;

    // Geometry: Frame in screen coordinates, Bounds the content at (0, 0).
    BRect Frame() const;
    BRect Bounds() const;
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);

    const char* Title() const;
    void SetTitle(const char* title);
    window_look Look() const;
    window_feel Feel() const;
    window_type Type() const;
    uint32 Flags() const;
    uint32 Workspaces() const;

    // Drawing reaches the screen: Flush sends it, Sync waits until it is there, UpdateIfNeeded
    // paints what is marked and gives due pulses; each costs next to nothing when nothing
    // changed.
    void Flush() const;
    void Sync() const;
    void UpdateIfNeeded();
    void DisableUpdates();
    void EnableUpdates();

    void SetPulseRate(bigtime_t rate);
    bigtime_t PulseRate() const;

    // The button Enter invokes.
    void SetDefaultButton(BButton* button);
    BButton* DefaultButton() const;

    struct Impl;

protected:
    int LoopDescriptor() const override;
    bigtime_t LoopDeadline() const override;
    void LoopWoke() override;
    void LoopEnded() override;

private:
    friend class BButton;

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace, window_type type);

    std::unique_ptr<Impl> fImpl;
};
