// How a window answers its display's events: one handler per kind of event, in the order of
// PortEventKind; input goes to the views as messages, the focus moves with Tab, drops become
// the platform's drag messages and a new size a new back buffer.
#include "platform/interface/BWindowImpl.h"

namespace
{

using Handler = void (BWindow::Impl::*)(const platform::PortEvent&);

// One handler per kind of event, in the order of PortEventKind.
constexpr Handler kHandlers[] = {
    &BWindow::Impl::OnMouseDown,      &BWindow::Impl::OnMouseUp,     &BWindow::Impl::OnMouseMoved,
    &BWindow::Impl::OnMouseExited,    &BWindow::Impl::OnKeyDown,     &BWindow::Impl::OnKeyUp,
    &BWindow::Impl::OnCloseRequested, &BWindow::Impl::OnExposed,     &BWindow::Impl::OnActivated,
    &BWindow::Impl::OnDeactivated,    &BWindow::Impl::OnMoved,       &BWindow::Impl::OnMinimized,
    &BWindow::Impl::OnClipboardText,  &BWindow::Impl::OnDragMoved,   &BWindow::Impl::OnDragExited,
    &BWindow::Impl::OnDropped,        &BWindow::Impl::OnDisplayLost, &BWindow::Impl::OnWheel,
    &BWindow::Impl::OnResized,
};
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) ==
              size_t(platform::PortEventKind::Resized) + 1);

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
    if (key == B_ENTER && button && button == pressed && pressed->IsEnabled() &&
        !pressed->IsHidden() && (!focus || !focus->HandlesEnter()) && focus != pressed)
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
    BecomeActive(true);
}

void BWindow::Impl::OnDeactivated(const platform::PortEvent&)
{
    BecomeActive(false);
}

void BWindow::Impl::BecomeActive(bool now)
{
    if (active == now)
        return;
    active = now;
    RedrawFocus();
    BMessage message(B_WINDOW_ACTIVATED);
    message.AddBool("active", now);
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

namespace
{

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
