// BWindow: a looper with a tree of views, shown on a screen through a display back end.
//
// The window's thread starts at the first Show. It sleeps in one poll() on the display, its
// message queue and its next pulse; input becomes messages dispatched to views; drawing is
// "mark now, paint later": Invalidate marks, and the loop paints each marked area once when it
// is idle, into one back buffer, and hands only the changed pixels to the screen. A handler that
// runs for long keeps the window painted with UpdateIfNeeded; input that arrives meanwhile
// waits until the handler has returned.
//
// Modal windows: while a window of a modal feel is up (shown and not hidden), the windows it is
// modal for take no input — presses, keys and close requests are dropped, not kept for later,
// and a press raises the modal window instead. A B_MODAL_SUBSET_WINDOW_FEEL window is modal for
// the windows of its subset; a B_MODAL_APP_WINDOW_FEEL or B_MODAL_ALL_WINDOW_FEEL window for
// every window of the program that is not itself modal. The first window of a window's subset
// is the one it is a dialog for: the screen keeps it above that window, and a modal window
// with a subset opens centred over that window.
#pragma once

#include "platform/app/BLooper.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/support/BRect.h"

#include <memory>

class BButton;
class BView;
class BWindow;

namespace platform {
// Our own: the window `window` is a dialog for (the first of its subset), or null.
BWindow* dialog_parent(const BWindow* window);
} // namespace platform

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

    // Our own: files dragged from another program (a file manager) come as B_SIMPLE_DATA with
    // an entry_ref in "refs" for each and the point in screen coordinates in "_drop_point_".
    // While the drag moves over the window this says whether a drop there would be taken, so
    // the pointer can show it; a drop taken then arrives in MessageReceived. None by default.
    virtual bool AcceptsDrop(const BMessage* drop);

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
    // The least and greatest content sizes (as Frame().Width() and Height()) a person may give
    // the window on the screen; ResizeTo keeps within them too. B_SIZE_UNLIMITED: no greatest.
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                       float* maxHeight) const;

    const char* Title() const;
    void SetTitle(const char* title);
    window_look Look() const;
    window_feel Feel() const;
    // The screen learns a new feel when the window is next shown for the first time; set it
    // before the first Show.
    status_t SetFeel(window_feel feel);
    // The windows this one is modal (or floating) for. B_BAD_VALUE for null or the window
    // itself; B_ERROR when the window is not in the subset.
    status_t AddToSubset(BWindow* window);
    status_t RemoveFromSubset(BWindow* window);
    // Moves the window so that its frame is centred in `rect` (screen coordinates), kept on
    // the screen where the screen's size is known.
    void CenterIn(const BRect& rect);
    void CenterOnScreen();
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

    // Our own: input that arrives while a long handler keeps the window painted
    // (UpdateIfNeeded) waits until the handler has returned, unless the window drops it: what
    // a person did at a window that was busy must then not act once it is not. A close
    // request waits either way, and CloseRequestWaiting says whether one does.
    void SetDropsInputWhileBusy(bool drop);
    bool CloseRequestWaiting() const;

    // Our own, for scripts: waits until the window is on the screen with everything it was
    // asked to draw painted, then writes a PNG picture of it to `path`. Called from a thread
    // other than the window's. Only the headless screen keeps its windows' pictures:
    // B_UNSUPPORTED on a real display, B_TIMED_OUT when the window does not come or settle
    // in time, else the status of writing the file.
    status_t WriteScreenshot(const char* path);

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
    friend BWindow* platform::dialog_parent(const BWindow* window);

    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
              uint32 workspace, window_type type);

    std::unique_ptr<Impl> fImpl;
};
