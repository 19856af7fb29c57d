// The window's loop, from the bottom up: the port (the screen) is opened on the window's own
// thread at its first wake after Show; every wake takes the port's events (input held back while
// a long handler keeps the window painted), gives due pulses, paints the marked region into the
// back buffer and presents what changed. Input becomes messages dispatched to views through one
// table (BWindowEvents.cpp); the window keeps the focus, the view under the pointer, the view that
// holds the mouse and the default button in trackers, which let each go as soon as its view is
// deleted or leaves, and a handler that goes on after a view's hook holds its views in trackers
// too, since the hook may have deleted them. Every window is in one list; what other windows ask of
// a window (whether it is a modal window that is up, its subset, its frame) is kept under that
// list's lock, since they ask from their own threads.
#include "platform/interface/BWindowImpl.h"

namespace {

// Quits every window that is still there, for the application's end. A running window is
// told through its messenger and waited for until it is gone, since its own thread deletes it
// and may be doing so right now; one that never ran has no thread and is quit here.
void quit_all_windows()
{
    for (;;) {
        BMessenger messenger;
        BWindow* idle = nullptr;
        {
            std::lock_guard<std::mutex> lock(windows_lock());
            if (all_windows().empty())
                return;
            BWindow* window = all_windows().back();
            if (window->Thread() < 0) {
                idle = window;
                all_windows().pop_back();
            } else {
                messenger = BMessenger(window);
            }
        }
        if (idle) {
            idle->Lock();
            idle->Quit();
            continue;
        }
        messenger.SendMessage(platform::kQuitNowMessage);
        while (messenger.IsValid())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

BWindow* platform::window_of_this_thread()
{
    std::lock_guard<std::mutex> lock(windows_lock());
    for (BWindow* window : all_windows()) {
        if (window->IsLoopThread())
            return window;
    }
    return nullptr;
}

namespace {

const bool gHookSet = [] {
    platform::quit_windows_hook = quit_all_windows;
    return true;
}();

} // namespace

BWindow* platform::dialog_parent(const BWindow* window)
{
    std::lock_guard<std::mutex> lock(windows_lock());
    return window && !window->fImpl->subset.empty() ? window->fImpl->subset.front() : nullptr;
}

BRect platform::screen_frame()
{
    // As open_display_port chooses: headless only when asked, otherwise the X display.
    if (back_end() == BackEnd::Headless)
        return headless_screen_frame();
    BRect frame;
    if (x11_screen_frame(&frame))
        return frame;
    return BRect();
}

// The window.

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags,
                 uint32 workspace)
    : BLooper(title)
{
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    switch (type) {
    case B_MODAL_WINDOW:
        look = B_MODAL_WINDOW_LOOK;
        feel = B_MODAL_APP_WINDOW_FEEL;
        break;
    case B_DOCUMENT_WINDOW:
        look = B_DOCUMENT_WINDOW_LOOK;
        break;
    case B_BORDERED_WINDOW:
        look = B_BORDERED_WINDOW_LOOK;
        break;
    case B_FLOATING_WINDOW:
        look = B_FLOATING_WINDOW_LOOK;
        feel = B_FLOATING_APP_WINDOW_FEEL;
        break;
    default:
        break;
    }
    Init(frame, title, look, feel, flags, workspace, type);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel,
                 uint32 flags, uint32 workspace)
    : BLooper(title)
{
    window_type type = B_UNTYPED_WINDOW;
    if (look == B_TITLED_WINDOW_LOOK && feel == B_NORMAL_WINDOW_FEEL)
        type = B_TITLED_WINDOW;
    else if (look == B_MODAL_WINDOW_LOOK)
        type = B_MODAL_WINDOW;
    else if (look == B_DOCUMENT_WINDOW_LOOK)
        type = B_DOCUMENT_WINDOW;
    Init(frame, title, look, feel, flags, workspace, type);
}

void BWindow::Init(BRect frame, const char* title, window_look look, window_feel feel,
                   uint32 flags, uint32 workspace, window_type type)
{
    fImpl = std::make_unique<Impl>();
    fImpl->window = this;
    fImpl->title = title ? title : "";
    fImpl->frame = platform::pixel_rect(frame);
    fImpl->look = look;
    fImpl->feel = feel;
    fImpl->type = type;
    fImpl->flags = flags;
    fImpl->workspaces = workspace;
    fImpl->root = new RootView(Bounds());
    fImpl->root->Attach(fImpl.get());
    std::lock_guard<std::mutex> lock(windows_lock());
    fImpl->sharedFrame = fImpl->frame;
    all_windows().push_back(this);
}

BWindow::~BWindow()
{
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        auto& windows = all_windows();
        windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
        // No window is modal for, or a dialog of, a window that is gone.
        for (BWindow* other : windows) {
            auto& subset = other->fImpl->subset;
            subset.erase(std::remove(subset.begin(), subset.end(), this), subset.end());
        }
    }
    RootView* root = fImpl->root;
    while (root->CountChildren() > 0) {
        BView* child = root->ChildAt(root->CountChildren() - 1);
        root->RemoveChild(child);
        delete child;
    }
    delete root;
    fImpl->port.reset();
}

void BWindow::LoopEnded()
{
    fImpl->up = false;
    // The screen's window goes with the loop, on the thread that used it.
    fImpl->port.reset();
}

void BWindow::Quit()
{
    BLooper::Quit();
}

bool BWindow::QuitRequested()
{
    return true;
}

namespace {

using WindowDispatch = void (*)(BWindow*, BMessage*, BHandler*);

BPoint point_of(BMessage* message, const char* name)
{
    BPoint point;
    message->FindPoint(name, &point);
    return point;
}

BView* as_view(BHandler* handler)
{
    return dynamic_cast<BView*>(handler);
}

struct DispatchEntry {
    uint32 what;
    WindowDispatch run;
};

// What the window does with each kind of message it makes from input.
const DispatchEntry kDispatch[] = {
    {B_MOUSE_DOWN,
     [](BWindow*, BMessage* m, BHandler* h) {
         if (BView* view = as_view(h))
             view->MouseDown(point_of(m, "where"));
     }},
    {B_MOUSE_UP,
     [](BWindow*, BMessage* m, BHandler* h) {
         if (BView* view = as_view(h))
             view->MouseUp(point_of(m, "where"));
     }},
    {B_MOUSE_MOVED,
     [](BWindow*, BMessage* m, BHandler* h) {
         if (BView* view = as_view(h)) {
             int32 transit = B_INSIDE_VIEW;
             m->FindInt32("be:transit", &transit);
             view->MouseMoved(point_of(m, "where"), uint32(transit), nullptr);
         }
     }},
    {B_KEY_DOWN,
     [](BWindow*, BMessage* m, BHandler* h) {
         const char* bytes = "";
         m->FindString("bytes", &bytes);
         if (BView* view = as_view(h))
             view->KeyDown(bytes, int32(strlen(bytes)));
     }},
    {B_KEY_UP,
     [](BWindow*, BMessage* m, BHandler* h) {
         const char* bytes = "";
         m->FindString("bytes", &bytes);
         if (BView* view = as_view(h))
             view->KeyUp(bytes, int32(strlen(bytes)));
     }},
    {B_WINDOW_ACTIVATED,
     [](BWindow* w, BMessage* m, BHandler*) {
         bool active = false;
         m->FindBool("active", &active);
         w->WindowActivated(active);
         struct Tell {
             static void Run(BView* view, bool on)
             {
                 view->WindowActivated(on);
                 for (int32 i = 0; i < view->CountChildren(); i++)
                     Run(view->ChildAt(i), on);
             }
         };
         for (int32 i = 0; i < w->CountChildren(); i++)
             Tell::Run(w->ChildAt(i), active);
     }},
    {B_WINDOW_MOVED, [](BWindow* w, BMessage* m, BHandler*) { w->FrameMoved(point_of(m, "where")); }},
    {B_WINDOW_RESIZED,
     [](BWindow* w, BMessage* m, BHandler*) {
         float width = 0, height = 0;
         m->FindFloat("width", &width);
         m->FindFloat("height", &height);
         w->FrameResized(width, height);
     }},
    {B_MINIMIZE,
     [](BWindow* w, BMessage* m, BHandler*) {
         bool minimize = false;
         m->FindBool("minimize", &minimize);
         w->Minimize(minimize);
     }},
    {B_ZOOM, [](BWindow* w, BMessage*, BHandler*) { w->Zoom(); }},
    {kActivateMessage, [](BWindow* w, BMessage*, BHandler*) { w->Activate(); }},
    {platform::kQuitNowMessage, [](BWindow* w, BMessage*, BHandler*) { w->Quit(); }},
};

} // namespace

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    for (const DispatchEntry& entry : kDispatch) {
        if (entry.what == message->what) {
            entry.run(this, message, handler);
            return;
        }
    }
    BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message)
{
    BLooper::MessageReceived(message);
}

bool BWindow::AcceptsDrop(const BMessage*)
{
    return false;
}

// Hooks whose platform part is done by the window itself before they are called.
void BWindow::FrameMoved(BPoint) {}
void BWindow::WorkspacesChanged(uint32, uint32) {}
void BWindow::WorkspaceActivated(int32, bool) {}
void BWindow::FrameResized(float, float) {}
void BWindow::ScreenChanged(BRect, color_space) {}
void BWindow::MenusBeginning() {}
void BWindow::MenusEnded() {}
void BWindow::WindowActivated(bool) {}

void BWindow::Minimize(bool minimize)
{
    Lock();
    BMessage* current = CurrentMessage();
    bool fromScreen = false;
    if (current && current->what == B_MINIMIZE)
        current->FindBool("be:from_screen", &fromScreen);
    fImpl->minimized = minimize;
    if (!fromScreen) {
        fImpl->wantMinimize = minimize;
        fImpl->minimizeDirty = true;
        fImpl->stateDirty = true;
        WakeLoop();
    }
    Unlock();
}

void BWindow::Zoom(BPoint origin, float width, float height)
{
    if (fImpl->flags & B_NOT_ZOOMABLE)
        return;
    MoveTo(origin);
    ResizeTo(width, height);
}

void BWindow::Zoom()
{
    Zoom(Frame().LeftTop(), Frame().Width(), Frame().Height());
}

void BWindow::Show()
{
    Lock();
    bool start = !fImpl->runStarted;
    if (--fImpl->hideLevel == 0) {
        fImpl->stateDirty = true;
        fImpl->activateDirty = true;
        fImpl->parentDirty = true;
        if (is_modal_feel(fImpl->feel)) {
            BRect over;
            {
                std::lock_guard<std::mutex> lock(windows_lock());
                if (!fImpl->subset.empty())
                    over = fImpl->subset.front()->fImpl->sharedFrame;
            }
            if (over.IsValid())
                CenterIn(over);
        }
        // Up from now on, before the window's thread has even started, so that input the
        // windows below it have not yet taken is kept from them too.
        fImpl->up = true;
    }
    fImpl->runStarted = true;
    if (start) {
        // The loop takes the window over; the caller's hold on the lock ends here.
        Run();
        return;
    }
    WakeLoop();
    Unlock();
}

void BWindow::Hide()
{
    Lock();
    if (++fImpl->hideLevel == 1) {
        fImpl->up = false;
        fImpl->stateDirty = true;
        WakeLoop();
    }
    Unlock();
}

void BWindow::Activate(bool active)
{
    if (!active)
        return;
    Lock();
    fImpl->activateDirty = true;
    fImpl->stateDirty = true;
    WakeLoop();
    Unlock();
}

bool BWindow::IsHidden() const
{
    return fImpl->hideLevel > 0;
}

bool BWindow::IsMinimized() const
{
    return fImpl->minimized;
}

bool BWindow::IsActive() const
{
    return fImpl->active;
}

void BWindow::AddChild(BView* child, BView* before)
{
    fImpl->root->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
    return fImpl->root->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
    return fImpl->root->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
    return fImpl->root->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
    return fImpl->root->FindView(name);
}

BView* BWindow::CurrentFocus() const
{
    return fImpl->focus;
}

BRect BWindow::Frame() const
{
    return fImpl->frame;
}

BRect BWindow::Bounds() const
{
    return BRect(0, 0, fImpl->frame.Width(), fImpl->frame.Height());
}

void BWindow::MoveTo(BPoint where)
{
    Lock();
    if (where != fImpl->frame.LeftTop()) {
        fImpl->frame.OffsetTo(where.x, where.y);
        fImpl->ShareFrame();
        fImpl->moveDirty = true;
        fImpl->stateDirty = true;
        WakeLoop();
    }
    Unlock();
}

void BWindow::MoveBy(float dx, float dy)
{
    MoveTo(BPoint(fImpl->frame.left + dx, fImpl->frame.top + dy));
}

void BWindow::ResizeTo(float width, float height)
{
    Lock();
    width = std::max(0.0f, std::floor(width));
    height = std::max(0.0f, std::floor(height));
    fImpl->ClampToLimits(&width, &height);
    if (width != fImpl->frame.Width() || height != fImpl->frame.Height()) {
        fImpl->ApplySize(width, height);
        fImpl->resizeDirty = true;
        fImpl->stateDirty = true;
        FrameResized(width, height);
        WakeLoop();
    }
    Unlock();
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    Lock();
    Impl& impl = *fImpl;
    impl.minWidth = std::max(0.0f, std::floor(minWidth));
    impl.minHeight = std::max(0.0f, std::floor(minHeight));
    impl.maxWidth = maxWidth < 0 || maxWidth >= B_SIZE_UNLIMITED ? -1 : std::floor(maxWidth);
    impl.maxHeight = maxHeight < 0 || maxHeight >= B_SIZE_UNLIMITED ? -1 : std::floor(maxHeight);
    impl.limitsDirty = true;
    impl.stateDirty = true;
    WakeLoop();
    Unlock();
    // A window smaller than its new least size grows to it.
    float width = Frame().Width(), height = Frame().Height();
    fImpl->ClampToLimits(&width, &height);
    if (width != Frame().Width() || height != Frame().Height())
        ResizeTo(width, height);
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
                            float* maxHeight) const
{
    const Impl& impl = *fImpl;
    if (minWidth)
        *minWidth = impl.minWidth;
    if (maxWidth)
        *maxWidth = impl.maxWidth < 0 ? B_SIZE_UNLIMITED : impl.maxWidth;
    if (minHeight)
        *minHeight = impl.minHeight;
    if (maxHeight)
        *maxHeight = impl.maxHeight < 0 ? B_SIZE_UNLIMITED : impl.maxHeight;
}

void BWindow::ResizeBy(float dw, float dh)
{
    ResizeTo(fImpl->frame.Width() + dw, fImpl->frame.Height() + dh);
}

const char* BWindow::Title() const
{
    return fImpl->title.c_str();
}

void BWindow::SetTitle(const char* title)
{
    Lock();
    fImpl->title = title ? title : "";
    SetName(fImpl->title.c_str());
    fImpl->titleDirty = true;
    fImpl->stateDirty = true;
    WakeLoop();
    Unlock();
}

window_look BWindow::Look() const
{
    return fImpl->look;
}

window_feel BWindow::Feel() const
{
    return fImpl->feel;
}

status_t BWindow::SetFeel(window_feel feel)
{
    Lock();
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        fImpl->feel = feel;
    }
    Unlock();
    return B_OK;
}

status_t BWindow::AddToSubset(BWindow* window)
{
    if (!window || window == this)
        return B_BAD_VALUE;
    Lock();
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        auto& subset = fImpl->subset;
        if (std::find(subset.begin(), subset.end(), window) == subset.end())
            subset.push_back(window);
    }
    fImpl->parentDirty = true;
    fImpl->stateDirty = true;
    WakeLoop();
    Unlock();
    return B_OK;
}

status_t BWindow::RemoveFromSubset(BWindow* window)
{
    if (!window || window == this)
        return B_BAD_VALUE;
    Lock();
    bool found;
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        auto& subset = fImpl->subset;
        auto it = std::find(subset.begin(), subset.end(), window);
        found = it != subset.end();
        if (found)
            subset.erase(it);
    }
    if (found) {
        fImpl->parentDirty = true;
        fImpl->stateDirty = true;
        WakeLoop();
    }
    Unlock();
    return found ? B_OK : B_ERROR;
}

void BWindow::CenterIn(const BRect& rect)
{
    BRect own = Frame();
    float left = std::floor(rect.left + (rect.Width() - own.Width()) / 2);
    float top = std::floor(rect.top + (rect.Height() - own.Height()) / 2);
    BRect screen = platform::screen_frame();
    if (screen.IsValid()) {
        // Content off the screen could not be reached; a window larger than the screen keeps
        // its top-left corner in sight.
        left = std::max(screen.left, std::min(left, screen.right - own.Width()));
        top = std::max(screen.top, std::min(top, screen.bottom - own.Height()));
    }
    MoveTo(BPoint(left, top));
}

void BWindow::CenterOnScreen()
{
    BRect screen = platform::screen_frame();
    if (screen.IsValid())
        CenterIn(screen);
}

window_type BWindow::Type() const
{
    return fImpl->type;
}

uint32 BWindow::Flags() const
{
    return fImpl->flags;
}

uint32 BWindow::Workspaces() const
{
    return fImpl->workspaces;
}

void BWindow::Flush() const
{
    if (!IsLoopThread() || !fImpl->port)
        return;
    fImpl->Present();
    fImpl->port->Flush();
}

void BWindow::Sync() const
{
    if (!IsLoopThread() || !fImpl->port)
        return;
    fImpl->Present();
    fImpl->port->Sync();
}

void BWindow::UpdateIfNeeded()
{
    if (!IsLoopThread() || !fImpl->port)
        return;
    Impl& impl = *fImpl;
    bigtime_t now = system_time();
    bool pulseDue = now >= impl.nextPulse && impl.hideLevel <= 0;
    bool checkPort = now - impl.lastPortCheck >= 10000;
    // Nothing marked, nothing drawn, no pulse due and the screen asked a moment ago: done.
    if (!pulseDue && !checkPort && cairo_region_is_empty(impl.invalid)
        && cairo_region_is_empty(impl.drawn))
        return;
    if (checkPort) {
        impl.lastPortCheck = now;
        impl.TakeEvents(true);
    }
    if (pulseDue)
        impl.RunPulses(now);
    impl.Paint();
    impl.Present();
    if (impl.port)
        impl.port->Flush();
}

void BWindow::DisableUpdates()
{
    fImpl->updatesDisabled++;
}

void BWindow::EnableUpdates()
{
    if (fImpl->updatesDisabled > 0 && --fImpl->updatesDisabled == 0)
        WakeLoop();
}

void BWindow::SetPulseRate(bigtime_t rate)
{
    Lock();
    fImpl->pulseRate = rate > 0 ? rate : 500000;
    fImpl->nextPulse = system_time() + fImpl->pulseRate;
    WakeLoop();
    Unlock();
}

bigtime_t BWindow::PulseRate() const
{
    return fImpl->pulseRate;
}

void BWindow::SetDefaultButton(BButton* button)
{
    Impl& impl = *fImpl;
    if (button == impl.DefaultButton())
        return;
    BButton* old = impl.DefaultButton();
    impl.defaultButton = button;
    if (old) {
        old->fIsDefault = false;
        old->Invalidate();
    }
    if (button) {
        button->fIsDefault = true;
        button->Invalidate();
    }
}

void BWindow::SetDropsInputWhileBusy(bool drop)
{
    fImpl->dropWhileBusy = drop;
}

bool BWindow::CloseRequestWaiting() const
{
    return fImpl->closeWaiting;
}

BButton* BWindow::DefaultButton() const
{
    return fImpl->DefaultButton();
}

status_t BWindow::WriteScreenshot(const char* path)
{
    if (platform::back_end() != platform::BackEnd::Headless)
        return B_UNSUPPORTED;
    if (!platform::headless::WaitForWindow(this) || !platform::headless::Settle(this))
        return B_TIMED_OUT;
    return platform::headless::WriteScreenshot(this, path);
}

int BWindow::LoopDescriptor() const
{
    return fImpl->port ? fImpl->port->Descriptor() : -1;
}

bigtime_t BWindow::LoopDeadline() const
{
    const Impl& impl = *fImpl;
    if (impl.stateDirty || !impl.held.empty() || !cairo_region_is_empty(impl.drawn)
        || (impl.port && impl.port->EventsWaiting())
        || (!cairo_region_is_empty(impl.invalid) && impl.updatesDisabled == 0))
        return 0;
    if (impl.hideLevel > 0)
        return B_INFINITE_TIMEOUT;
    return impl.nextPulse;
}

void BWindow::LoopWoke()
{
    Impl& impl = *fImpl;
    if (!impl.port && !impl.portFailed && impl.hideLevel <= 0) {
        impl.OpenPort();
        impl.nextPulse = system_time() + impl.pulseRate;
    }
    if (!impl.port)
        return;
    impl.ApplyState();
    impl.TakeEvents(false);
    if (!impl.port)
        return;
    bigtime_t now = system_time();
    impl.RunPulses(now);
    impl.Paint();
    impl.Present();
    impl.port->Flush();
    impl.port->LoopIdle(IsQueueEmpty() && cairo_region_is_empty(impl.invalid)
                        && impl.held.empty());
}
