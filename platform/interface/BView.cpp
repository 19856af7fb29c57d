// A view: its place in the tree of views, its frame and what follows its parent, focus, being
// shown or hidden, and the state it draws with. Views draw straight into their host's pixels
// (BViewDrawing.cpp); here they tell the host what to draw again.
#include "platform/interface/BView.h"

#include "platform/app/BMessage.h"
#include "platform/interface/BWindow.h"
#include "platform/interface/ViewHost.h"
#include "platform/interface/ViewTracker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// BView befriends ViewHost alone, and C++ friendship does not pass to derived classes, so a host
// class derived from it needs functions like these to touch a view's private members.
void ViewHost::SetPainting(BView* view, PaintContext* context)
{
    view->fPaint = context;
}

void ViewHost::PaintBackground(BView* view, const BRect& hostArea)
{
    view->DrawBackground(hostArea);
}

// The live vector, not a copy: a change made through it alters the tree without setting fParent or
// running any hook.
std::vector<BView*>& ViewHost::Children(BView* view)
{
    return view->fChildren;
}

void ViewHost::SetFocusChanging(BView* view, bool changing)
{
    view->fFocusChanging = changing;
}

// Rounds outward, so a partly covered pixel counts as covered: left 10.2 and right 20.6 become 10
// and 21.
BRect pixel_rect(const BRect& rect)
{
    return BRect(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right),
                 std::ceil(rect.bottom));
}

} // namespace platform

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
    // Copies the font by value, so be_plain_font must point to a font before any view is built.
    fState.font = *be_plain_font;
}

BView::~BView()
{
    platform::ViewTracker::ViewGoes(this);
    // The derived part is already destroyed here, so the detach hooks this triggers on the view
    // itself run BView's empty versions; its children are still whole and get their own overrides.
    if (fParent)
        fParent->RemoveChild(this);
    // The children are moved out and lose their parent and host before deletion. Otherwise each
    // child's destructor would call RemoveChild on this half-destroyed view and change the list
    // being walked.
    std::vector<BView*> children;
    children.swap(fChildren);
    for (BView* child : children) {
        child->fParent = nullptr;
        child->fHost = nullptr;
        delete child;
    }
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::AllDetached() {}
void BView::Draw(BRect) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::Pulse() {}
void BView::FrameMoved(BPoint) {}
void BView::FrameResized(float, float) {}
void BView::TargetedByScrollView(BScrollView*) {}

void BView::MessageReceived(BMessage* message)
{
    // The wheel goes to the view under the pointer; one that does not scroll passes it on, so
    // a list's row or frame turns the list.
    if (message->what == B_MOUSE_WHEEL_CHANGED && fParent) {
        fParent->MessageReceived(message);
        return;
    }
    BHandler::MessageReceived(message);
}

// The host keeps the focus, not the view, so on a view that is not attached this does nothing and
// is not remembered for later.
void BView::MakeFocus(bool focus)
{
    if (fHost)
        fHost->HostSetFocus(this, focus);
}

bool BView::NavigableNow() const
{
    return (fFlags & B_NAVIGABLE) && !IsHidden();
}

bool BView::IsFocus() const
{
    return fHost && fHost->HostFocus() == this;
}

bool BView::ShowsFocus() const
{
    // IsFocus is true only with a host, so fHost needs no check of its own after it.
    return IsFocus() && fHost->HostActive();
}

// The tree.

void BView::AddChild(BView* child, BView* before)
{
    // A child that still has a parent is ignored without an error; take it out with RemoveSelf
    // first to move it elsewhere.
    if (!child || child->fParent || child == this)
        return;
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    // With `before` null, or not among the children, the new child goes last.
    fChildren.insert(before ? at : fChildren.end(), child);
    child->fParent = this;
    if (fHost) {
        // AttachedToWindow runs through the whole subtree, parents before children, and only then
        // AllAttached, children before parents. So AllAttached can rely on the views below being
        // attached.
        child->Attach(fHost);
        child->CallAllAttached();
        child->Invalidate();
    }
}

bool BView::RemoveChild(BView* child)
{
    auto it = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || it == fChildren.end())
        return false;
    if (fHost) {
        if (!child->IsHidden()) {
            // The area must be worked out while the child still has its parent, since both its
            // position and its clipping come from the parent chain.
            BRect area = child->VisibleHostRect();
            if (area.IsValid())
                fHost->HostInvalidate(area);
        }
        // Before the hooks run, so no hook of the leaving views finds one of them still
        // the window's focus or default button.
        child->LetTrackersGo();
        child->Detach();
    }
    // Searched again because the detach hooks may have added or removed siblings, which would make
    // the earlier iterator stale.
    fChildren.erase(std::find(fChildren.begin(), fChildren.end(), child));
    // The child is not deleted: from here on it belongs to the caller.
    child->fParent = nullptr;
    return true;
}

void BView::LetTrackersGo()
{
    platform::ViewTracker::ViewGoes(this);
    for (BView* child : fChildren)
        child->LetTrackersGo();
}

bool BView::RemoveSelf()
{
    return fParent && fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
    if (index < 0 || size_t(index) >= fChildren.size())
        return nullptr;
    return fChildren[size_t(index)];
}

BView* BView::FindView(const char* name) const
{
    if (!name)
        return nullptr;
    // Depth first: a child's whole subtree is searched before its next sibling, and the first
    // match wins. The view's own name is not tested.
    for (BView* child : fChildren) {
        if (std::strcmp(child->Name(), name) == 0)
            return child;
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

BWindow* BView::Window() const
{
    return fHost ? fHost->HostWindow() : nullptr;
}

void BView::Attach(platform::ViewHost* host)
{
    // Set before the hook runs, so AttachedToWindow can already use Window() and Invalidate.
    fHost = host;
    AttachedToWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->Attach(host);
}

void BView::CallAllAttached()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->CallAllAttached();
    AllAttached();
}

void BView::CallAllDetached()
{
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->CallAllDetached();
    AllDetached();
}

void BView::Detach()
{
    DetachedFromWindow();
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->Detach();
    if (!fParent || fParent->fHost) {
        // Only the top of the detached subtree finishes: all hooks first, then the hosts go.
        CallAllDetached();
        struct Clear {
            static void Run(BView* view)
            {
                view->fHost = nullptr;
                for (BView* child : view->fChildren)
                    Run(child);
            }
        };
        Clear::Run(this);
    }
}

// Geometry.

BRect BView::Bounds() const
{
    return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

BPoint BView::HostOffset() const
{
    // Sums the frame origins from this view up to the root: a view at (10, 20) in a root view at
    // (5, 5) gives (15, 25).
    BPoint offset;
    for (const BView* v = this; v; v = v->fParent)
        offset = offset + v->fFrame.LeftTop();
    return offset;
}

BRect BView::VisibleHostRect() const
{
    BPoint offset = HostOffset();
    BRect visible = Bounds().OffsetByCopy(offset);
    // The origin of the parent in host coordinates; the loop moves it up one level per turn, so
    // each ancestor clips with its own bounds. A view from 50 to 150 in a parent from 0 to 99
    // stays visible from 50 to 99. If nothing is left the result is not valid, which callers test
    // before using it.
    BPoint parentOffset = offset - fFrame.LeftTop();
    for (const BView* v = fParent; v; v = v->fParent) {
        visible = visible & v->Bounds().OffsetByCopy(parentOffset);
        parentOffset = parentOffset - v->fFrame.LeftTop();
    }
    return platform::pixel_rect(visible);
}

void BView::MoveTo(BPoint where)
{
    if (where == fFrame.LeftTop())
        return;
    // Marked once at the old place and once at the new one, so that what the view uncovers is
    // drawn again too.
    Invalidate();
    fFrame.OffsetTo(where.x, where.y);
    Invalidate();
    if (fFlags & B_FRAME_EVENTS)
        FrameMoved(where);
}

void BView::MoveBy(float dx, float dy)
{
    MoveTo(BPoint(fFrame.left + dx, fFrame.top + dy));
}

void BView::ResizeTo(float width, float height)
{
    // Taken before the frame changes, because the children are moved by the difference and not by
    // the new size.
    float dw = width - fFrame.Width();
    float dh = height - fFrame.Height();
    if (dw == 0 && dh == 0)
        return;
    Invalidate();
    fFrame.right = fFrame.left + width;
    fFrame.bottom = fFrame.top + height;
    Invalidate();
    // Children follow before this view's FrameResized, so that hook sees them already laid out.
    // Their hooks can run in this loop, and an index stays usable if one of them adds a child.
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->FollowParent(dw, dh);
    if (fFlags & B_FRAME_EVENTS)
        FrameResized(width, height);
}

void BView::ResizeBy(float dw, float dh)
{
    ResizeTo(fFrame.Width() + dw, fFrame.Height() + dh);
}

void BView::FollowParent(float dw, float dh)
{
    // How far an edge moves when the parent grows by `d`, by the edge's rule.
    auto shift = [](uint32 rule, float d, uint32 far) -> float {
        if (rule == far)
            return d;
        if (rule == 5)
            return d / 2;
        return 0;
    };
    // The mode packs one rule per edge in four bits each: top, left, bottom, right from the high
    // end down. An edge follows the parent's far edge in full, moves half as far for rule 5, and
    // otherwise stays.
    uint32 top = (fResizingMode >> 12) & 0xf, left = (fResizingMode >> 8) & 0xf;
    uint32 bottom = (fResizingMode >> 4) & 0xf, right = fResizingMode & 0xf;
    float dl = shift(left, dw, 4), dr = shift(right, dw, 4);
    float dt = shift(top, dh, 3), db = shift(bottom, dh, 3);
    if (dl != 0 || dt != 0)
        MoveBy(dl, dt);
    // MoveBy has already carried the far edges along, so only the difference is left to add. With
    // the parent 40 wider, a fixed left and a following right edge give 40 more width; both
    // following give a move of 40 and no resize.
    if (dr - dl != 0 || db - dt != 0)
        ResizeBy(dr - dl, db - dt);
}

void BView::ConvertToParent(BPoint* point) const
{
    point->x += fFrame.left;
    point->y += fFrame.top;
}

void BView::ConvertFromParent(BPoint* point) const
{
    point->x -= fFrame.left;
    point->y -= fFrame.top;
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    BPoint offset = HostOffset();
    point = point + offset;
    // Without a window the result stays relative to the root of the view's tree.
    if (BWindow* window = Window())
        point = point + window->Frame().LeftTop();
    return point;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    if (BWindow* window = Window())
        point = point - window->Frame().LeftTop();
    return point - HostOffset();
}

void BView::ConvertToScreen(BPoint* point) const
{
    *point = ConvertToScreen(*point);
}

void BView::ConvertFromScreen(BPoint* point) const
{
    *point = ConvertFromScreen(*point);
}

BRect BView::ConvertToScreen(BRect rect) const
{
    return BRect(ConvertToScreen(rect.LeftTop()), ConvertToScreen(rect.RightBottom()));
}

void BView::SetFlags(uint32 flags)
{
    // Replaces all flags at once; to add one, combine it with Flags().
    fFlags = flags;
}

void BView::SetResizingMode(uint32 mode)
{
    fResizingMode = mode;
}

void BView::SetEventMask(uint32 mask, uint32)
{
    fEventMask = mask;
}

void BView::SetMouseEventMask(uint32 mask, uint32)
{
    fMouseMask = mask;
}

// Visibility.

void BView::Show()
{
    // A Show without a matching Hide is ignored, so the level never falls below zero and a later
    // Hide still works.
    if (fHideLevel == 0)
        return;
    if (--fHideLevel == 0)
        HiddenChanged();
}

void BView::Hide()
{
    if (++fHideLevel == 1)
        HiddenChanged();
}

void BView::HiddenChanged()
{
    if (!fHost)
        return;
    // Goes to the host directly because Invalidate returns early for a hidden view, and after Hide
    // the level is already above zero.
    BRect area = VisibleHostRect();
    if (area.IsValid())
        fHost->HostInvalidate(area);
    if (fHideLevel > 0)
        fHost->HostForget(this, false);
}

bool BView::IsHidden() const
{
    for (const BView* v = this; v; v = v->fParent) {
        if (v->fHideLevel > 0)
            return true;
    }
    return false;
}

bool BView::IsHidden(const BView* lookingFrom) const
{
    // Stops before lookingFrom, so neither its own hiding nor that of its parents counts. If it is
    // not among the ancestors, the whole chain is checked.
    for (const BView* v = this; v && v != lookingFrom; v = v->fParent) {
        if (v->fHideLevel > 0)
            return true;
    }
    return false;
}

// Colours and state.

void BView::SetViewColor(rgb_color color)
{
    if (color == fViewColor)
        return;
    fViewColor = color;
    Invalidate();
}

void BView::SetHighColor(rgb_color color)
{
    // Affects later drawing only; unlike SetViewColor it does not ask for a redraw, so it can be
    // called freely inside Draw.
    fState.high = color;
}

void BView::SetLowColor(rgb_color color)
{
    fState.low = color;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (!font)
        return;
    // Kept for comparison: the mask may leave the font as it was, and then no redraw is needed.
    BFont before = fState.font;
    fState.font.CopyAttributes(*font, mask);
    if (fState.font != before)
        Invalidate();
}

void BView::GetFont(BFont* font) const
{
    if (font)
        *font = fState.font;
}

void BView::SetFontSize(float size)
{
    BFont font = fState.font;
    font.SetSize(size);
    // Goes through the virtual SetFont, so a subclass that overrides it also learns of a size
    // change.
    SetFont(&font, B_FONT_SIZE);
}

void BView::GetFontHeight(font_height* height) const
{
    fState.font.GetHeight(height);
}

float BView::StringWidth(const char* text) const
{
    return fState.font.StringWidth(text);
}

float BView::StringWidth(const char* text, int32 length) const
{
    return fState.font.StringWidth(text, length);
}

void BView::SetDrawingMode(drawing_mode mode)
{
    fState.mode = mode;
}

void BView::SetPenSize(float size)
{
    fState.penSize = size > 0 ? size : 1;
}

void BView::MovePenTo(BPoint where)
{
    fState.pen = where;
}

void BView::PushState()
{
    // Saves colours, font, drawing mode, pen size and pen position, and leaves them in force. The
    // view colour is not part of the state.
    fStateStack.push_back(fState);
}

void BView::PopState()
{
    if (fStateStack.empty())
        return;
    fState = fStateStack.back();
    fStateStack.pop_back();
}

void BView::Invalidate()
{
    Invalidate(Bounds());
}

void BView::Invalidate(BRect rect)
{
    if (!fHost || IsHidden())
        return;
    // Rounded outward first, then clipped to what the ancestors let through, so a rectangle
    // reaching past the view never marks its neighbours.
    BRect area = platform::pixel_rect(rect.OffsetByCopy(HostOffset())) & VisibleHostRect();
    if (area.IsValid())
        fHost->HostInvalidate(area);
}

void BView::Flush() const
{
    if (fHost)
        fHost->HostFlush(false);
}

void BView::Sync() const
{
    if (fHost)
        fHost->HostFlush(true);
}
