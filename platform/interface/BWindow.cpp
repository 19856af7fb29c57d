// The window's loop, from the bottom up: the port (the screen) is opened on the window's own
// thread at its first wake after Show; every wake takes the port's events (input held back while
// a long handler keeps the window painted), gives due pulses, paints the marked region into the
// back buffer and presents what changed. Input becomes messages dispatched to views through one
// table; the window keeps the focus, the view under the pointer, the view that holds the mouse
// and the default button in trackers, which let each go as soon as its view is deleted or
// leaves, and a handler that goes on after a view's hook holds its views in trackers too, since
// the hook may have deleted them. Every window is in one
// list; what other windows ask of a window (whether it is a modal window that is up, its subset,
// its frame) is kept under that list's lock, since they ask from their own threads.
#include "platform/interface/BWindow.h"

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BView.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/UriList.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/ViewHost.h"
#include "platform/interface/ViewTracker.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// A press on a window that a modal window keeps from input brings the modal window forward.
constexpr uint32 kActivateMessage = '_ACT';

bool is_modal_feel(window_feel feel)
{
    return feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_APP_WINDOW_FEEL
        || feel == B_MODAL_ALL_WINDOW_FEEL;
}

class RootView : public BView {
public:
    explicit RootView(BRect frame)
        : BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
    {
        SetViewColor(kPanelBackground);
    }
};

bool contains_view(const BView* root, const BView* candidate)
{
    for (const BView* v = candidate; v; v = v->Parent()) {
        if (v == root)
            return true;
    }
    return false;
}

std::mutex& windows_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<BWindow*>& all_windows()
{
    static auto* windows = new std::vector<BWindow*>;
    return *windows;
}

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

struct BWindow::Impl : platform::ViewHost {
    BWindow* window = nullptr;
    std::string title;
    BRect frame;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    window_type type = B_TITLED_WINDOW;
    uint32 flags = 0;
    uint32 workspaces = 0;
    RootView* root = nullptr;

    std::unique_ptr<platform::DisplayPort> port;
    bool portFailed = false;
    cairo_surface_t* back = nullptr;
    // Screen pixels per window pixel, as the port says: the back buffer has that many times
    // the pixels, and its device scale lets every view draw in its own units regardless.
    int scale = 1;
    cairo_region_t* invalid = cairo_region_create();
    cairo_region_t* drawn = cairo_region_create();

    platform::ViewTracker focus;
    platform::ViewTracker mouseView;
    platform::ViewTracker grab;
    platform::ViewTracker defaultButton; // a BButton
    platform::ViewTracker pasteTarget;
    int32 buttons = 0;

    bigtime_t pulseRate = 500000;
    bigtime_t nextPulse = 0;
    bigtime_t lastPortCheck = 0;
    int32 hideLevel = 1;
    int32 updatesDisabled = 0;
    bool minimized = false;
    bool active = false;
    bool shownOnPort = false;
    bool stateDirty = false;
    bool wantMinimize = false;
    bool minimizeDirty = false;
    bool activateDirty = false;
    bool moveDirty = false;
    bool resizeDirty = false;
    bool titleDirty = false;
    bool runStarted = false;
    bool parentDirty = false;
    bool dropWhileBusy = false;
    std::atomic<bool> closeWaiting{false};
    platform::ParentWindow portParent;
    // SetSizeLimits: content sizes in frame units (width - 1); a maximum below 0 is none.
    float minWidth = 0, minHeight = 0, maxWidth = -1, maxHeight = -1;
    bool limitsDirty = false;
    std::deque<platform::PortEvent> held;
    // Whether the events being taken arrive while a handler runs (UpdateIfNeeded).
    bool busy = false;

    // Asked by other windows' threads: `up` and `nativeId` at any time, the rest under
    // windows_lock(). `sharedFrame` is `frame` as other windows may read it.
    std::atomic<bool> up{false};
    std::atomic<unsigned long> nativeId{0};
    std::vector<BWindow*> subset;
    BRect sharedFrame;
    std::vector<platform::ViewTracker>* walking = nullptr;

    ~Impl() override
    {
        cairo_region_destroy(invalid);
        cairo_region_destroy(drawn);
        if (back)
            cairo_surface_destroy(back);
    }

    int32 Width() const { return int32(frame.Width()) + 1; }
    int32 Height() const { return int32(frame.Height()) + 1; }

    // ViewHost.
    BWindow* HostWindow() override { return window; }
    cairo_surface_t* HostSurface() override { return back; }
    void HostInvalidate(const BRect& area) override
    {
        if (!back)
            return;
        cairo_rectangle_int_t r{int(area.left), int(area.top), int(area.Width()) + 1,
                                int(area.Height()) + 1};
        cairo_region_union_rectangle(invalid, &r);
    }
    void HostDrawn(const BRect& area) override
    {
        cairo_rectangle_int_t r{int(area.left), int(area.top), int(area.Width()) + 1,
                                int(area.Height()) + 1};
        cairo_region_union_rectangle(drawn, &r);
    }
    bool HostMayDraw() override { return window->IsLocked(); }
    void HostFlush(bool wait) override { wait ? window->Sync() : window->Flush(); }
    BView* HostFocus() override { return focus; }
    void HostSetFocus(BView* view, bool on) override
    {
        if (on)
            SetFocus(view);
        else if (focus == view)
            SetFocus(nullptr);
    }
    void HostSetClipboard(const std::string& text) override
    {
        if (port)
            port->SetClipboard(text);
    }
    void HostRequestClipboard(BView* requester) override
    {
        pasteTarget = requester;
        if (port)
            port->RequestClipboard();
    }
    void HostSetPrimary(const std::string& text) override
    {
        if (port)
            port->SetPrimary(text);
    }
    void HostRequestPrimary(BView* requester) override
    {
        pasteTarget = requester;
        if (port)
            port->RequestPrimary();
    }
    bool HostActive() override { return active; }
    // Views that leave the window or are deleted are let go by their trackers; this hears of
    // views that hide, which keep no focus, pointer or pulse, but a hidden default button
    // stays the default.
    void HostForget(BView* view, bool) override
    {
        for (platform::ViewTracker* tracker : {&focus, &mouseView, &grab, &pasteTarget}) {
            if (*tracker && contains_view(view, *tracker))
                *tracker = nullptr;
        }
        if (walking) {
            for (platform::ViewTracker& v : *walking) {
                if (v && contains_view(view, v))
                    v = nullptr;
            }
        }
    }

    BButton* DefaultButton() const { return static_cast<BButton*>(defaultButton.View()); }

    void MarkFocusChange(BView* view)
    {
        if (!view)
            return;
        SetFocusChanging(view, true);
        view->Invalidate();
        if (BView* shownBy = view->FocusShownBy()) {
            SetFocusChanging(shownBy, true);
            shownBy->Invalidate();
        }
    }

    void SetFocus(BView* view)
    {
        if (view == focus)
            return;
        platform::ViewTracker old(focus);
        focus = view;
        MarkFocusChange(old);
        MarkFocusChange(view);
        // The view that lost the focus hears of it, as when it gives the focus up itself (a
        // text field commits its change there).
        if (old)
            old->MakeFocus(false);
    }

    // The deepest view that shows at `where` (window coordinates), and `where` in its
    // coordinates.
    BView* HitTest(BPoint where, BPoint* local)
    {
        BView* view = root;
        BPoint point = where;
        for (;;) {
            BView* hit = nullptr;
            std::vector<BView*>& children = Children(view);
            for (size_t i = children.size(); i-- > 0;) {
                BView* child = children[i];
                if (child->IsHidden(view) || !child->Frame().Contains(point))
                    continue;
                hit = child;
                break;
            }
            if (!hit)
                break;
            point = point - hit->Frame().LeftTop();
            view = hit;
        }
        *local = point;
        return view;
    }

    BPoint ToView(const BView* view, BPoint where)
    {
        BPoint offset;
        for (const BView* v = view; v; v = v->Parent())
            offset = offset + v->Frame().LeftTop();
        return where - offset;
    }

    void OpenPort()
    {
        platform::WindowSpec spec;
        spec.owner = window;
        spec.frame = frame;
        spec.title = title;
        spec.resizable = !(flags & B_NOT_RESIZABLE)
            && (flags & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE))
                != (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE);
        spec.zoomable = !(flags & B_NOT_ZOOMABLE);
        spec.minimizable = !(flags & B_NOT_MINIMIZABLE);
        spec.closable = !(flags & B_NOT_CLOSABLE);
        spec.movable = !(flags & B_NOT_MOVABLE);
        spec.bordered = look != B_NO_BORDER_WINDOW_LOOK;
        spec.titled = look != B_NO_BORDER_WINDOW_LOOK && look != B_BORDERED_WINDOW_LOOK;
        spec.modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL
            || feel == B_MODAL_SUBSET_WINDOW_FEEL;
        spec.floating = feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL
            || feel == B_FLOATING_SUBSET_WINDOW_FEEL;
        spec.parent = ParentNow();
        portParent = spec.parent;
        parentDirty = false;
        std::string error;
        port = platform::open_display_port(spec, &error);
        if (!port) {
            portFailed = true;
            fprintf(stderr, "%s: cannot open the window \"%s\": %s\n",
                    program_invocation_short_name, title.c_str(), error.c_str());
            if (be_app)
                be_app->PostMessage(B_QUIT_REQUESTED);
            return;
        }
        nativeId = port->NativeId();
        scale = std::max(1, port->Scale());
        NewBackBuffer();
    }

    // The window this one is a dialog for: the first of its subset.
    platform::ParentWindow ParentNow()
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        platform::ParentWindow parent;
        if (!subset.empty()) {
            parent.owner = subset.front();
            parent.native = subset.front()->fImpl->nativeId.load();
        }
        return parent;
    }

    void ShareFrame()
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        sharedFrame = frame;
    }

    // The modal window that keeps this one from input now, as a messenger (invalid for none).
    BMessenger ModalBlocker()
    {
        std::lock_guard<std::mutex> lock(windows_lock());
        bool ownModal = is_modal_feel(feel);
        for (BWindow* other : all_windows()) {
            Impl& them = *other->fImpl;
            if (other == window || !them.up.load())
                continue;
            bool blocks = them.feel == B_MODAL_SUBSET_WINDOW_FEEL
                ? std::find(them.subset.begin(), them.subset.end(), window) != them.subset.end()
                : is_modal_feel(them.feel) && !ownModal;
            if (blocks)
                return BMessenger(other);
        }
        return BMessenger();
    }

    // Whether a modal window keeps `event` from this window. Such input is dropped, never held
    // for later: what a person did at a window they could not use must not happen once they
    // can. A press the window took before the modal window came up still ends here, so no view
    // is left holding the mouse.
    bool Blocked(const platform::PortEvent& event)
    {
        using K = platform::PortEventKind;
        if (!IsInput(event.kind) || event.kind == K::MouseExited)
            return false;
        if ((event.kind == K::MouseUp || event.kind == K::MouseMoved) && (buttons != 0 || grab))
            return false;
        BMessenger blocker = ModalBlocker();
        if (!blocker.IsValid())
            return false;
        if (event.kind == K::MouseDown || event.kind == K::KeyDown
            || event.kind == K::CloseRequested)
            blocker.SendMessage(kActivateMessage);
        return true;
    }

    void NewBackBuffer()
    {
        if (back)
            cairo_surface_destroy(back);
        back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width() * scale, Height() * scale);
        cairo_surface_set_device_scale(back, scale, scale);
        cairo_region_destroy(invalid);
        cairo_rectangle_int_t all{0, 0, Width(), Height()};
        invalid = cairo_region_create_rectangle(&all);
    }

    void ApplyState()
    {
        if (!port || !stateDirty)
            return;
        stateDirty = false;
        if (parentDirty) {
            parentDirty = false;
            platform::ParentWindow parent = ParentNow();
            if (!(parent == portParent)) {
                portParent = parent;
                port->SetParent(parent);
            }
        }
        if (titleDirty)
            port->SetTitle(title.c_str());
        if (limitsDirty) {
            limitsDirty = false;
            port->SetSizeLimits(int32(minWidth) + 1, int32(minHeight) + 1,
                                maxWidth < 0 ? 0 : int32(maxWidth) + 1,
                                maxHeight < 0 ? 0 : int32(maxHeight) + 1);
        }
        if (resizeDirty)
            port->ResizeTo(Width(), Height());
        if (moveDirty)
            port->MoveTo(frame.LeftTop());
        titleDirty = resizeDirty = moveDirty = false;
        bool wantShown = hideLevel <= 0;
        if (wantShown != shownOnPort) {
            shownOnPort = wantShown;
            if (wantShown) {
                // The first picture is ready before the window maps, so it never flashes.
                Paint();
                Present();
                port->Show();
            } else {
                port->Hide();
            }
        }
        if (minimizeDirty) {
            minimizeDirty = false;
            port->Minimize(wantMinimize);
        }
        if (activateDirty) {
            activateDirty = false;
            if (shownOnPort)
                port->Activate();
        }
    }

    // Paints the marked region: for every view it touches, the view colour, the view bitmap,
    // Draw, then its children over it.
    void Paint()
    {
        if (!back || updatesDisabled > 0 || cairo_region_is_empty(invalid))
            return;
        cairo_region_t* region = invalid;
        invalid = cairo_region_create();
        int count = cairo_region_num_rectangles(region);
        for (int i = 0; i < count; i++) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(region, i, &r);
            BRect area(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1);
            PaintView(root, area, BPoint(0, 0));
        }
        cairo_region_union(drawn, region);
        cairo_region_destroy(region);
    }

    void PaintView(BView* view, const BRect& clip, BPoint origin)
    {
        BRect visible = view->Bounds().OffsetByCopy(origin) & clip;
        if (!visible.IsValid())
            return;
        visible = platform::pixel_rect(visible);
        platform::PaintContext context = platform::open_paint_context(back, origin, visible);
        SetPainting(view, &context);
        PaintBackground(view, visible);
        if (view->Flags() & B_WILL_DRAW) {
            cairo_save(context.cr);
            view->Draw(visible.OffsetByCopy(BPoint(0, 0) - origin));
            cairo_restore(context.cr);
        }
        if (view == focus && active && view->WantsFocusMark())
            platform::style::FocusFrame(context.cr, view->Bounds());
        SetFocusChanging(view, false);
        SetPainting(view, nullptr);
        platform::close_paint_context(context);
        std::vector<BView*>& children = Children(view);
        for (size_t i = 0; i < children.size(); i++) {
            BView* child = children[i];
            if (child->IsHidden(view))
                continue;
            PaintView(child, visible, origin + child->Frame().LeftTop());
        }
    }

    void Present()
    {
        if (!port || cairo_region_is_empty(drawn))
            return;
        cairo_surface_flush(back);
        int count = cairo_region_num_rectangles(drawn);
        for (int i = 0; i < count; i++) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(drawn, i, &r);
            port->Present(back, BRect(r.x, r.y, r.x + r.width - 1, r.y + r.height - 1));
        }
        cairo_region_destroy(drawn);
        drawn = cairo_region_create();
    }

    void RunPulses(bigtime_t now)
    {
        if (hideLevel > 0 || now < nextPulse)
            return;
        nextPulse = now + pulseRate;
        std::vector<BView*> views;
        struct Collect {
            static void Run(BView* view, std::vector<BView*>& out)
            {
                if (view->IsHidden(view->Parent()))
                    return;
                if (view->Flags() & B_PULSE_NEEDED)
                    out.push_back(view);
                for (int32 i = 0; i < view->CountChildren(); i++)
                    Run(view->ChildAt(i), out);
            }
        };
        Collect::Run(root, views);
        if (views.empty())
            return;
        // A pulse may delete or hide views whose pulse is still to come.
        std::vector<platform::ViewTracker> due(views.begin(), views.end());
        walking = &due;
        for (platform::ViewTracker& view : due) {
            if (view)
                view->Pulse();
        }
        walking = nullptr;
    }

    static bool IsInput(platform::PortEventKind kind)
    {
        using K = platform::PortEventKind;
        return kind == K::MouseDown || kind == K::MouseUp || kind == K::MouseMoved
            || kind == K::MouseExited || kind == K::KeyDown || kind == K::KeyUp
            || kind == K::CloseRequested || kind == K::Wheel;
    }

    // A release or a drag of a press the window took before it got busy: it still ends here,
    // so that no view is left holding the mouse.
    bool EndsAPress(const platform::PortEvent& event) const
    {
        using K = platform::PortEventKind;
        return (event.kind == K::MouseUp || event.kind == K::MouseMoved || event.kind == K::MouseExited)
            && (buttons != 0 || grab);
    }

    // Takes the port's events; while a handler runs (`holding`), input waits for later.
    void TakeEvents(bool holding)
    {
        busy = holding;
        if (!port)
            return;
        if (!holding) {
            while (!held.empty()) {
                platform::PortEvent event = std::move(held.front());
                held.pop_front();
                if (!Blocked(event))
                    Handle(event);
            }
        }
        platform::PortEvent event;
        while (port && port->NextEvent(event)) {
            if (Blocked(event))
                continue;
            if (holding && IsInput(event.kind)) {
                if (event.kind == platform::PortEventKind::CloseRequested)
                    closeWaiting = true;
                else if (dropWhileBusy && !EndsAPress(event))
                    continue;
                held.push_back(std::move(event));
            } else {
                Handle(event);
            }
        }
    }

    void Handle(const platform::PortEvent& event);
    void OnMouseDown(const platform::PortEvent& event);
    void OnMouseUp(const platform::PortEvent& event);
    void OnMouseMoved(const platform::PortEvent& event);
    void OnMouseExited(const platform::PortEvent& event);
    void OnKeyDown(const platform::PortEvent& event);
    void OnKeyUp(const platform::PortEvent& event);
    void OnCloseRequested(const platform::PortEvent& event);
    void OnExposed(const platform::PortEvent& event);
    void OnActivated(const platform::PortEvent& event);
    void OnDeactivated(const platform::PortEvent& event);
    void OnMoved(const platform::PortEvent& event);
    void OnMinimized(const platform::PortEvent& event);
    void OnClipboardText(const platform::PortEvent& event);
    void OnDragMoved(const platform::PortEvent& event);
    void OnDragExited(const platform::PortEvent& event);
    void OnDropped(const platform::PortEvent& event);
    void OnDisplayLost(const platform::PortEvent& event);
    void OnWheel(const platform::PortEvent& event);
    void OnResized(const platform::PortEvent& event);
    // The window's content becomes `width` x `height` (frame units, as Frame().Width()): a
    // new back buffer, the views laid out again, everything drawn anew.
    void ApplySize(float width, float height);
    void ClampToLimits(float* width, float* height) const;
    bool TakesDrop(const BMessage& drop);

    void SendMouse(uint32 what, BView* view, BPoint windowWhere, const platform::PortEvent& event,
                   uint32 transit = B_INSIDE_VIEW);
    void SendKey(uint32 what, BView* view, const platform::PortEvent& event);
    void Navigate(bool backwards);
    void RedrawFocus();
};

namespace {

using Handler = void (BWindow::Impl::*)(const platform::PortEvent&);

// One handler per kind of event, in the order of PortEventKind.
constexpr Handler kHandlers[] = {
    &BWindow::Impl::OnMouseDown,     &BWindow::Impl::OnMouseUp,
    &BWindow::Impl::OnMouseMoved,    &BWindow::Impl::OnMouseExited,
    &BWindow::Impl::OnKeyDown,       &BWindow::Impl::OnKeyUp,
    &BWindow::Impl::OnCloseRequested, &BWindow::Impl::OnExposed,
    &BWindow::Impl::OnActivated,     &BWindow::Impl::OnDeactivated,
    &BWindow::Impl::OnMoved,         &BWindow::Impl::OnMinimized,
    &BWindow::Impl::OnClipboardText, &BWindow::Impl::OnDragMoved,
    &BWindow::Impl::OnDragExited,    &BWindow::Impl::OnDropped,
    &BWindow::Impl::OnDisplayLost,   &BWindow::Impl::OnWheel,
    &BWindow::Impl::OnResized,
};
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0])
              == size_t(platform::PortEventKind::Resized) + 1);

} // namespace

void BWindow::Impl::Handle(const platform::PortEvent& event)
{
    (this->*kHandlers[size_t(event.kind)])(event);
}

void BWindow::Impl::SendMouse(uint32 what, BView* view, BPoint windowWhere,
                              const platform::PortEvent& event, uint32 transit)
{
    BMessage message(what);
    BPoint where = ToView(view, windowWhere);
    message.AddPoint("where", where);
    message.AddPoint("be:view_where", where);
    message.AddPoint("screen_where", windowWhere + frame.LeftTop());
    message.AddInt32("buttons", event.buttons);
    message.AddInt32("modifiers", int32(event.modifiers));
    message.AddInt64("when", system_time());
    if (what == B_MOUSE_DOWN)
        message.AddInt32("clicks", event.clicks);
    if (what == B_MOUSE_MOVED)
        message.AddInt32("be:transit", int32(transit));
    window->DispatchNow(&message, view);
}

void BWindow::Impl::OnMouseDown(const platform::PortEvent& event)
{
    buttons = event.buttons;
    BPoint local;
    platform::ViewTracker view(grab ? grab.View() : HitTest(event.where, &local));
    if (!view)
        return;
    SendMouse(B_MOUSE_DOWN, view, event.where, event);
    // A view that asked for the pointer during its MouseDown keeps it until the buttons are up;
    // one that deleted or removed itself there holds nothing.
    if (!grab && view && view->fMouseMask & B_POINTER_EVENTS)
        grab = view;
}

void BWindow::Impl::OnMouseUp(const platform::PortEvent& event)
{
    buttons = event.buttons;
    BPoint local;
    BView* view = grab ? grab.View() : HitTest(event.where, &local);
    if (view)
        SendMouse(B_MOUSE_UP, view, event.where, event);
    if (event.buttons == 0 && grab) {
        grab->fMouseMask = 0;
        grab = nullptr;
    }
}

void BWindow::Impl::OnMouseMoved(const platform::PortEvent& event)
{
    BPoint local;
    // The hook of the view the pointer leaves may delete the one it enters.
    platform::ViewTracker view(HitTest(event.where, &local));
    if (view != mouseView) {
        if (mouseView && mouseView != grab)
            SendMouse(B_MOUSE_MOVED, mouseView, event.where, event, B_EXITED_VIEW);
        mouseView = view;
        if (view && view != grab)
            SendMouse(B_MOUSE_MOVED, view, event.where, event, B_ENTERED_VIEW);
    } else if (view && view != grab) {
        SendMouse(B_MOUSE_MOVED, view, event.where, event, B_INSIDE_VIEW);
    }
    if (grab) {
        BRect bounds = grab->Bounds();
        bool inside = bounds.Contains(ToView(grab, event.where));
        SendMouse(B_MOUSE_MOVED, grab, event.where, event, inside ? B_INSIDE_VIEW : B_OUTSIDE_VIEW);
    }
}

void BWindow::Impl::OnMouseExited(const platform::PortEvent& event)
{
    if (mouseView && mouseView != grab)
        SendMouse(B_MOUSE_MOVED, mouseView, event.where, event, B_EXITED_VIEW);
    mouseView = nullptr;
}

void BWindow::Impl::SendKey(uint32 what, BView* view, const platform::PortEvent& event)
{
    BMessage message(what);
    message.AddString("bytes", event.bytes.c_str());
    message.AddInt32("key", event.key);
    message.AddInt32("modifiers", int32(event.modifiers));
    message.AddInt32("raw_char", event.bytes.empty() ? 0 : uint8(event.bytes[0]));
    message.AddInt64("when", system_time());
    window->DispatchNow(&message, view);
}

void BWindow::Impl::Navigate(bool backwards)
{
    std::vector<BView*> order;
    struct Collect {
        static void Run(BView* view, std::vector<BView*>& out)
        {
            if (view->IsHidden(view->Parent()))
                return;
            if (view->NavigableNow())
                out.push_back(view);
            for (int32 i = 0; i < view->CountChildren(); i++)
                Run(view->ChildAt(i), out);
        }
    };
    Collect::Run(root, order);
    if (order.empty())
        return;
    // The focus may sit in a view's inner part (a text control's field): count it as the view.
    auto at = order.end();
    for (BView* v = focus; v && at == order.end(); v = v->Parent())
        at = std::find(order.begin(), order.end(), v);
    size_t next;
    if (at == order.end())
        next = backwards ? order.size() - 1 : 0;
    else if (backwards)
        next = (size_t(at - order.begin()) + order.size() - 1) % order.size();
    else
        next = (size_t(at - order.begin()) + 1) % order.size();
    order[next]->MakeFocus(true);
}

void BWindow::Impl::OnKeyDown(const platform::PortEvent& event)
{
    uint8 key = event.bytes.empty() ? 0 : uint8(event.bytes[0]);
    if (key == B_TAB && !(event.modifiers & (B_COMMAND_KEY | B_OPTION_KEY))) {
        Navigate(event.modifiers & B_SHIFT_KEY);
        return;
    }
    // The default button is the one that was default when Enter went down, so that the Enter
    // which makes a button the default does not also press it.
    platform::ViewTracker button(defaultButton);
    if (focus)
        SendKey(B_KEY_DOWN, focus, event);
    BButton* pressed = DefaultButton();
    if (key == B_ENTER && button && button == pressed && pressed->IsEnabled()
        && !pressed->IsHidden() && (!focus || !focus->HandlesEnter()) && focus != pressed)
        SendKey(B_KEY_DOWN, pressed, event);
}

void BWindow::Impl::OnKeyUp(const platform::PortEvent& event)
{
    uint8 key = event.bytes.empty() ? 0 : uint8(event.bytes[0]);
    if (key == B_TAB)
        return;
    if (focus)
        SendKey(B_KEY_UP, focus, event);
}

void BWindow::Impl::OnCloseRequested(const platform::PortEvent&)
{
    closeWaiting = false;
    window->PostMessage(B_QUIT_REQUESTED);
}

void BWindow::Impl::OnExposed(const platform::PortEvent& event)
{
    HostDrawn(platform::pixel_rect(event.rect) & BRect(0, 0, Width() - 1, Height() - 1));
}

// The focus shows only while the window has the keyboard: its view draws again when that
// changes, without the focus itself changing.
void BWindow::Impl::RedrawFocus()
{
    if (!focus)
        return;
    focus->Invalidate();
    if (BView* shownBy = focus->FocusShownBy())
        shownBy->Invalidate();
}

void BWindow::Impl::OnActivated(const platform::PortEvent&)
{
    if (active)
        return;
    active = true;
    RedrawFocus();
    BMessage message(B_WINDOW_ACTIVATED);
    message.AddBool("active", true);
    window->DispatchNow(&message, window);
}

void BWindow::Impl::OnDeactivated(const platform::PortEvent&)
{
    if (!active)
        return;
    active = false;
    RedrawFocus();
    BMessage message(B_WINDOW_ACTIVATED);
    message.AddBool("active", false);
    window->DispatchNow(&message, window);
}

void BWindow::Impl::OnMoved(const platform::PortEvent& event)
{
    if (event.where == frame.LeftTop())
        return;
    frame.OffsetTo(event.where.x, event.where.y);
    ShareFrame();
    BMessage message(B_WINDOW_MOVED);
    message.AddPoint("where", event.where);
    window->DispatchNow(&message, window);
}

void BWindow::Impl::OnMinimized(const platform::PortEvent& event)
{
    if (event.minimized == minimized)
        return;
    minimized = event.minimized;
    BMessage message(B_MINIMIZE);
    message.AddBool("minimize", event.minimized);
    message.AddBool("be:from_screen", true);
    window->DispatchNow(&message, window);
}

void BWindow::Impl::OnClipboardText(const platform::PortEvent& event)
{
    BView* target = pasteTarget ? pasteTarget : focus;
    pasteTarget = nullptr;
    if (!target)
        return;
    BMessage message(platform::kClipboardTextMessage);
    message.AddString("text", event.bytes.c_str());
    window->DispatchNow(&message, target);
}

namespace {

// What the platform's drags carry: B_SIMPLE_DATA, an entry_ref in "refs" for every local file
// of the drag, and where it is (or was dropped) in screen coordinates in "_drop_point_".
constexpr uint32 kSimpleData = 'DATA';

BMessage drop_message(const platform::PortEvent& event, BPoint windowLeftTop)
{
    BMessage drop(kSimpleData);
    for (const std::string& path : platform::local_paths_of_uri_list(event.bytes)) {
        entry_ref ref(path.c_str());
        drop.AddRef("refs", &ref);
    }
    drop.AddPoint("_drop_point_", event.where + windowLeftTop);
    return drop;
}

} // namespace

// A drag is refused while the window cannot take input (a modal window over it, a handler
// running): the pointer then says so, and nothing lands later.
bool BWindow::Impl::TakesDrop(const BMessage& drop)
{
    if (busy || ModalBlocker().IsValid() || !drop.HasRef("refs"))
        return false;
    return window->AcceptsDrop(&drop);
}

void BWindow::Impl::OnDragMoved(const platform::PortEvent& event)
{
    BMessage drop = drop_message(event, frame.LeftTop());
    bool accept = TakesDrop(drop);
    if (port)
        port->AnswerDrag(accept);
}

void BWindow::Impl::OnDragExited(const platform::PortEvent&) {}

void BWindow::Impl::OnDropped(const platform::PortEvent& event)
{
    BMessage drop = drop_message(event, frame.LeftTop());
    bool accept = TakesDrop(drop);
    // The drop is handled as a message like any other, after the port has answered.
    if (accept)
        window->PostMessage(&drop);
    if (port)
        port->FinishDrop(accept);
}

void BWindow::Impl::OnDisplayLost(const platform::PortEvent&)
{
    fprintf(stderr, "%s: lost the connection to the display\n", program_invocation_short_name);
    platform::note_display_lost();
    port.reset();
    if (be_app)
        be_app->PostMessage(B_QUIT_REQUESTED);
    window->PostMessage(platform::kQuitNowMessage);
}

// The wheel turns what is under the pointer, whichever view holds the keyboard; a view that
// does not scroll hands the message to its parent (BView::MessageReceived).
void BWindow::Impl::OnWheel(const platform::PortEvent& event)
{
    BPoint local;
    BView* view = HitTest(event.where, &local);
    if (!view)
        return;
    BMessage message(B_MOUSE_WHEEL_CHANGED);
    message.AddFloat("be:wheel_delta_x", event.wheel.x);
    message.AddFloat("be:wheel_delta_y", event.wheel.y);
    message.AddPoint("where", local);
    message.AddInt32("modifiers", int32(event.modifiers));
    message.AddInt64("when", system_time());
    window->DispatchNow(&message, view);
}

// A size the screen gave: as ResizeTo, without telling the screen what it already knows.
void BWindow::Impl::OnResized(const platform::PortEvent& event)
{
    float width = std::max(0.0f, std::floor(event.size.x) - 1);
    float height = std::max(0.0f, std::floor(event.size.y) - 1);
    if (width == frame.Width() && height == frame.Height())
        return;
    ApplySize(width, height);
    BMessage message(B_WINDOW_RESIZED);
    message.AddFloat("width", width);
    message.AddFloat("height", height);
    message.AddInt64("when", system_time());
    window->DispatchNow(&message, window);
}

void BWindow::Impl::ApplySize(float width, float height)
{
    frame.right = frame.left + width;
    frame.bottom = frame.top + height;
    ShareFrame();
    if (back)
        NewBackBuffer();
    root->ResizeTo(width, height);
}

void BWindow::Impl::ClampToLimits(float* width, float* height) const
{
    *width = std::max(*width, minWidth);
    *height = std::max(*height, minHeight);
    if (maxWidth >= 0)
        *width = std::min(*width, std::max(maxWidth, minWidth));
    if (maxHeight >= 0)
        *height = std::min(*height, std::max(maxHeight, minHeight));
}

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
