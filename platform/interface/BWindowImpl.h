// The inside of a window, shared by the window itself (BWindow.cpp: its loop, painting and
// what other windows and threads ask of it) and by its answers to the display's events
// (BWindowEvents.cpp: the pointer, the keys, focus, drops and sizes). Private to those two.
#pragma once

#include "platform/interface/BWindow.h"

#include "platform/app/BApplication.h"
#include "platform/app/BMessage.h"
#include "platform/app/BMessenger.h"
#include "platform/interface/BButton.h"
#include "platform/interface/BView.h"
#include "platform/interface/DisplayPort.h"
#include "platform/interface/StylePainter.h"
#include "platform/interface/UriList.h"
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

namespace platform::window_inside
{

// A press on a window that a modal window keeps from input brings the modal window forward.
inline constexpr uint32 kActivateMessage = '_ACT';

inline bool is_modal_feel(window_feel feel)
{
    return feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_APP_WINDOW_FEEL ||
           feel == B_MODAL_ALL_WINDOW_FEEL;
}

class RootView : public BView
{
public:
    explicit RootView(BRect frame) : BView(frame, "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW)
    {
        SetViewColor(kPanelBackground);
    }
};

inline bool contains_view(const BView* root, const BView* candidate)
{
    for (const BView* v = candidate; v; v = v->Parent()) {
        if (v == root)
            return true;
    }
    return false;
}

inline std::mutex& windows_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

inline std::vector<BWindow*>& all_windows()
{
    static auto* windows = new std::vector<BWindow*>;
    return *windows;
}

} // namespace platform::window_inside

using namespace platform::window_inside;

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
        spec.resizable =
            !(flags & B_NOT_RESIZABLE) && (flags & (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE)) !=
                                              (B_NOT_H_RESIZABLE | B_NOT_V_RESIZABLE);
        spec.zoomable = !(flags & B_NOT_ZOOMABLE);
        spec.minimizable = !(flags & B_NOT_MINIMIZABLE);
        spec.closable = !(flags & B_NOT_CLOSABLE);
        spec.movable = !(flags & B_NOT_MOVABLE);
        spec.bordered = look != B_NO_BORDER_WINDOW_LOOK;
        spec.titled = look != B_NO_BORDER_WINDOW_LOOK && look != B_BORDERED_WINDOW_LOOK;
        spec.modal = feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL ||
                     feel == B_MODAL_SUBSET_WINDOW_FEEL;
        spec.floating = feel == B_FLOATING_APP_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL ||
                        feel == B_FLOATING_SUBSET_WINDOW_FEEL;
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
            bool blocks =
                them.feel == B_MODAL_SUBSET_WINDOW_FEEL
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
        if (event.kind == K::MouseDown || event.kind == K::KeyDown ||
            event.kind == K::CloseRequested)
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
        return kind == K::MouseDown || kind == K::MouseUp || kind == K::MouseMoved ||
               kind == K::MouseExited || kind == K::KeyDown || kind == K::KeyUp ||
               kind == K::CloseRequested || kind == K::Wheel;
    }

    // A release or a drag of a press the window took before it got busy: it still ends here,
    // so that no view is left holding the mouse.
    bool EndsAPress(const platform::PortEvent& event) const
    {
        using K = platform::PortEventKind;
        return (event.kind == K::MouseUp || event.kind == K::MouseMoved ||
                event.kind == K::MouseExited) &&
               (buttons != 0 || grab);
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
    // Tells the window it became active or not, once for each change.
    void BecomeActive(bool now);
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
