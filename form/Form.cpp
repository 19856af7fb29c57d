/*
 * Passes the window's events on to BWindow and adds a hook call after four of them: showing,
 * hiding, minimising and zooming. The hooks are empty here, so a concrete form overrides just the
 * ones it needs, and each runs once BWindow has done its own part. A top view takes its size from
 * the form and adds itself to it, and a small helper shows or hides views without nesting.
 */
#include "form/Form.h"

#include "platform/app/BApplication.h"

TForm::TForm(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspaces,
             bool quitAppOnClose)
    : BWindow(frame, title, type, flags, workspaces),
      fFormView(nullptr),
      fQuitAppOnClose(quitAppOnClose)
{
}

TForm::TForm(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
             uint32 workspaces, bool quitAppOnClose)
    : BWindow(frame, title, look, feel, flags, workspaces),
      fFormView(nullptr),
      fQuitAppOnClose(quitAppOnClose)
{
}

TForm::~TForm() {}

bool TForm::QuitRequested()
{
    // Only a posted message reaches the application: it runs on another thread. Without an
    // application object there is nobody to tell.
    if (fQuitAppOnClose && be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void TForm::FrameMoved(BPoint newPosition)
{
    BWindow::FrameMoved(newPosition);
}

void TForm::WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces)
{
    BWindow::WorkspacesChanged(oldWorkspaces, newWorkspaces);
}

void TForm::WorkspaceActivated(int32 workspace, bool active)
{
    BWindow::WorkspaceActivated(workspace, active);
}

void TForm::FrameResized(float newWidth, float newHeight)
{
    BWindow::FrameResized(newWidth, newHeight);
}

void TForm::Minimize(bool minimize)
{
    BWindow::Minimize(minimize);
    // The hook gets no argument, so the call itself does not say which way the window went.
    FormMinimize();
}

void TForm::Zoom(BPoint origin, float width, float height)
{
    BWindow::Zoom(origin, width, height);
    FormZoom();
}

void TForm::ScreenChanged(BRect screenSize, color_space depth)
{
    BWindow::ScreenChanged(screenSize, depth);
}

void TForm::MenusBeginning()
{
    BWindow::MenusBeginning();
}

void TForm::MenusEnded()
{
    BWindow::MenusEnded();
}

void TForm::WindowActivated(bool active)
{
    BWindow::WindowActivated(active);
}

void TForm::Show()
{
    BWindow::Show();
    // A direct call, so the hook runs on the caller's thread after BWindow::Show has returned.
    FormShow();
}

void TForm::Hide()
{
    BWindow::Hide();
    FormHide();
}

void TForm::Activate(bool active)
{
    BWindow::Activate(active);
}

void TForm::FormShow() {}

void TForm::FormHide() {}

void TForm::FormMinimize() {}

void TForm::FormZoom() {}

TFormView::TFormView(TForm* form, const char* name)
    : BView(form->Bounds(), name, B_FOLLOW_ALL_SIDES,
            B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_FRAME_EVENTS),
      fForm(form)
{
    // The form must exist by now, as its bounds have already sized the view. Its fFormView stays
    // untouched here.
    form->AddChild(this);
}

TFormView::~TFormView() {}

// Two calls with false hide the view once, so a single call with true brings it back.
void SetViewVisible(BView* view, bool visible)
{
    if (visible) {
        if (view->IsHidden())
            view->Show();
    } else if (!view->IsHidden()) {
        view->Hide();
    }
}
