// The form framework's window and top view.
//
// A form is a platform window with one top view that fills it and a set of named hooks
// (FormShow, FormHide, FormMinimize, FormZoom) that a concrete form overrides instead of the
// window's own. A concrete form derives from TForm, gives itself a top view derived from
// TFormView, builds its controls under that view and wires their events to its handler methods
// through the adapters of BaseControls.h. The platform deletes a form when it quits; the
// system's own code never does.
#pragma once

#include "platform/interface/BView.h"
#include "platform/interface/BWindow.h"

class TFormView;

class TForm : public BWindow {
public:
    TForm(BRect frame, const char* title, window_type type, uint32 flags,
          uint32 workspaces = B_CURRENT_WORKSPACE, bool quitAppOnClose = false);
    TForm(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
          uint32 workspaces = B_CURRENT_WORKSPACE, bool quitAppOnClose = false);
    ~TForm() override;

    // A form never refuses to close; the form that ends the application asks it to quit.
    bool QuitRequested() override;
    void FrameMoved(BPoint newPosition) override;
    void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces) override;
    void WorkspaceActivated(int32 workspace, bool active) override;
    void FrameResized(float newWidth, float newHeight) override;
    // FormMinimize runs for minimising and for restoring alike.
    void Minimize(bool minimize) override;
    using BWindow::Zoom;
    void Zoom(BPoint origin, float width, float height) override;
    void ScreenChanged(BRect screenSize, color_space depth) override;
    void MenusBeginning() override;
    void MenusEnded() override;
    void WindowActivated(bool active) override;
    void Show() override;
    void Hide() override;

    virtual void Activate(bool active = true);
    virtual void FormShow();
    virtual void FormHide();
    virtual void FormMinimize();
    virtual void FormZoom();

    // Set by the concrete form's constructor once it has made its top view.
    TFormView* fFormView;
    // Written by the creator before Show, read on the window's thread afterwards.
    bool fQuitAppOnClose;
};

class TFormView : public BView {
public:
    // Covers the whole form, follows its edges, and adds itself to it.
    TFormView(TForm* form, const char* name);
    ~TFormView() override;

    TForm* fForm;
};

// Shows or hides a view only when that changes its state, so that calls never pile up in the
// platform's nesting of Show and Hide.
void SetViewVisible(BView* view, bool visible);
