// Headless windows: each port keeps the image of what a screen would show and a queue of
// injected events, with an eventfd so the window's poll() wakes for them. Ports are found by
// their BWindow in one registry; every driver call takes the registry's lock, then the port's.
//
// The image has the screen's pixels: at a scale of 2 each of the window's pixels is 2 x 2 of
// them, and the driver's coordinates are the image's, divided by the scale on the way in, as
// a display's pointer would be.
#include "platform/interface/DisplayPort.h"
#include "platform/interface/headless/HeadlessDriver.h"

#include "platform/app/AppDefs.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {
namespace {

// Stands in for a display with an image and a queue in memory. Driver functions push events into a
// port's queue and wake the window's loop, which takes them through NextEvent, draws, and hands
// the pixels to Present, where Pixel and WriteScreenshot find them. The registry's mutex guards
// the queue, image and flags of each port, and its one condition variable carries news back to
// waiting drivers. Settle relies on a numbered marker: queued behind the injected events, noted by
// NextEvent, and completed by LoopIdle once the loop reports itself quiet. The clipboard and the
// primary selection live outside the ports, under a mutex of their own.
class HeadlessPort;

// Waiters on `changed` look for different things (a window shown, a mark done, a drag answered),
// so changes are told with notify_all; notify_one could wake a waiter whose condition still fails
// and leave the right one asleep.
struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::unordered_map<const void*, HeadlessPort*> ports;
};

// Made on first use and never destroyed, so a port that goes while the program's statics are torn
// down still finds a live mutex and map.
Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

// Separate from the registry's lock. No function here holds both at once, so there is no order
// between them to keep; Answer takes them one after the other.
std::mutex& clipboard_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::string& clipboard()
{
    static auto* text = new std::string;
    return *text;
}

// The primary selection, under the clipboard's lock.
std::string& primary()
{
    static auto* text = new std::string;
    return *text;
}

// The headless screen's size in the windows' units, which tests may change; windows are placed
// within it. A dense screen has that many times the pixels, so windows are placed alike at
// every scale.
std::atomic<int32> gScreenWidth{1024};
std::atomic<int32> gScreenHeight{768};

class HeadlessPort : public DisplayPort {
public:
    explicit HeadlessPort(const WindowSpec& spec)
        : fSpec(spec), fFrame(spec.frame), fParent(spec.parent), fScale(display_scale(nullptr))
    {
        // Nonblocking, so that NextEvent's read returns at once when no wake is pending instead of
        // stalling the window's loop.
        fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        // A BRect's right and bottom edges are inclusive, hence the + 1: a frame from 0 to 99 has
        // Width() 99 but is 100 pixels wide, and at scale 2 its image is 200 wide.
        fScreen = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                             (int(fFrame.Width()) + 1) * fScale,
                                             (int(fFrame.Height()) + 1) * fScale);
        // Registering comes last: from here on driver threads can find the port, so its image and
        // descriptor must exist already.
        std::lock_guard<std::mutex> lock(registry().lock);
        registry().ports[spec.owner] = this;
        registry().changed.notify_all();
    }

    ~HeadlessPort() override
    {
        {
            // The port leaves the registry before its image and descriptor are freed, so no driver
            // can reach them afterwards. The notice lets Settle, Taken and a pending drag see that
            // the window is gone rather than wait out their timeouts.
            std::lock_guard<std::mutex> lock(registry().lock);
            registry().ports.erase(fSpec.owner);
            registry().changed.notify_all();
        }
        cairo_surface_destroy(fScreen);
        close(fWake);
    }

    int Scale() const override { return fScale; }
    int Descriptor() const override { return fWake; }

    // Hands out one event at a time and returns false when none is left. Markers met on the way
    // are noted and skipped, so the window never sees them.
    bool NextEvent(PortEvent& event) override
    {
        // One read resets the eventfd's counter however many wakes it holds, while events may
        // remain queued; EventsWaiting looks at the queue itself for that reason. Reading before
        // the queue is examined means a wake that comes later leaves the descriptor readable, so
        // it is not lost.
        uint64_t drained;
        ssize_t got = read(fWake, &drained, sizeof(drained));
        (void)got;
        std::lock_guard<std::mutex> lock(registry().lock);
        while (!fQueue.empty()) {
            Item item = std::move(fQueue.front());
            fQueue.pop_front();
            // Taken waits for this moment. The waiter cannot look before this call releases the
            // lock, so it also sees the marker update below.
            if (fQueue.empty())
                registry().changed.notify_all();
            if (item.marker) {
                // Seen is not yet done: the events before the marker have been handed out, but
                // what they caused may still need painting. LoopIdle decides when that is over.
                fMarkSeen = std::max(fMarkSeen, item.marker);
                continue;
            }
            event = std::move(item.event);
            return true;
        }
        return false;
    }

    // A driver waiting for the window to settle counts as something to do, so the loop comes
    // round to tell it rather than sleeping until its next pulse.
    bool EventsWaiting() const override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        return !fQueue.empty() || fMarkSeen > fMarkDone;
    }

    void Show() override { SetShown(true); }
    void Hide() override { SetShown(false); }
    // The flag changes at once for IsMinimized, while the window learns of it through its queue
    // like any other event.
    void Minimize(bool minimize) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fMinimized = minimize;
        PortEvent event;
        event.kind = PortEventKind::Minimized;
        event.minimized = minimize;
        fQueue.push_back(Item{std::move(event), 0});
        Wake();
    }
    void Activate() override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        PortEvent event;
        event.kind = PortEventKind::Activated;
        fQueue.push_back(Item{std::move(event), 0});
        Wake();
    }
    // Takes the window's own units and queues no event; Frame applies the scale when a driver
    // asks.
    void MoveTo(BPoint where) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fFrame.OffsetTo(where.x, where.y);
    }
    // The program's own resize: the image changes but no Resized event is queued, unlike
    // ResizeByHand.
    void ResizeTo(int32 width, int32 height) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        SetScreenSize(width, height);
    }
    void SetSizeLimits(int32 minWidth, int32 minHeight, int32 maxWidth, int32 maxHeight) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fMinWidth = minWidth;
        fMinHeight = minHeight;
        fMaxWidth = maxWidth;
        fMaxHeight = maxHeight;
    }

    // Driver side, with the registry's lock held: what a window manager does when a person
    // drags the window's edge to `width` x `height` screen pixels.
    void ResizeByHand(int32 width, int32 height)
    {
        if (!fSpec.resizable)
            return;
        // Rounds up to whole window pixels, so the content is at least as large as was asked: 301
        // screen pixels at scale 2 become (301 + 1) / 2 = 151 window pixels, an image 302 wide.
        width = (width + fScale - 1) / fScale;
        height = (height + fScale - 1) / fScale;
        // The limits are kept in window units, so they are applied after the division. A size of
        // at least 1 holds even when no minimum was set.
        width = std::max(width, std::max<int32>(fMinWidth, 1));
        height = std::max(height, std::max<int32>(fMinHeight, 1));
        // A greatest size of 0 means none. Should the two limits cross, the minimum wins: with a
        // minimum of 200 and a maximum of 100 the width is held to 200.
        if (fMaxWidth > 0)
            width = std::min(width, std::max(fMaxWidth, fMinWidth));
        if (fMaxHeight > 0)
            height = std::min(height, std::max(fMaxHeight, fMinHeight));
        SetScreenSize(width, height);
        PortEvent event;
        event.kind = PortEventKind::Resized;
        event.size = BPoint(float(width), float(height));
        Inject(std::move(event));
    }
    // In screen pixels, as a window manager is told them.
    void Limits(int32* minWidth, int32* minHeight, int32* maxWidth, int32* maxHeight) const
    {
        *minWidth = fMinWidth * fScale;
        *minHeight = fMinHeight * fScale;
        *maxWidth = fMaxWidth * fScale;
        *maxHeight = fMaxHeight * fScale;
    }
    // A point of the screen's pixels in the window's own units.
    BPoint ToWindow(BPoint where) const
    {
        // Floor rather than truncation keeps points outside the window outside: at scale 2, -1
        // becomes -1, where truncating -0.5 would give 0, a point inside. A click at 5 lands on
        // window pixel 2.
        return BPoint(std::floor(where.x / float(fScale)), std::floor(where.y / float(fScale)));
    }

private:
    // Takes window units and needs the registry's lock held already; the mutex is not recursive,
    // so it must not lock again. The top-left corner stays in place.
    void SetScreenSize(int32 width, int32 height)
    {
        fFrame.right = fFrame.left + float(width - 1);
        fFrame.bottom = fFrame.top + float(height - 1);
        cairo_surface_t* screen
            = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width * fScale, height * fScale);
        // The old picture is carried over at the top left, and any area gained is black until the
        // window presents it. The old image has to outlive this copy, so it is released only
        // afterwards.
        cairo_t* cr = cairo_create(screen);
        cairo_set_source_surface(cr, fScreen, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(fScreen);
        fScreen = screen;
    }

public:
    void SetTitle(const char* title) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fSpec.title = title ? title : "";
    }
    void SetParent(const ParentWindow& parent) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fParent = parent;
    }

    void Present(cairo_surface_t* backBuffer, const BRect& area) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        cairo_t* cr = cairo_create(fScreen);
        // SOURCE replaces what the image held; the default operator would blend translucent pixels
        // of the buffer with the previous picture.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // The buffer carries the scale as its device scale, so at the same scale here its
        // pixels land one to one.
        cairo_scale(cr, fScale, fScale);
        cairo_set_source_surface(cr, backBuffer, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        // The area is in window units with inclusive edges: 10 to 19 is ten units wide, and at
        // scale 2 fills image columns 20 to 39.
        cairo_rectangle(cr, area.left, area.top, area.Width() + 1, area.Height() + 1);
        cairo_fill(cr);
        cairo_destroy(cr);
        // Pixel reads the image's memory directly, so cairo must have finished its drawing there
        // first.
        cairo_surface_flush(fScreen);
        fPresents++;
    }
    // Present has already put the pixels into the image by the time it returns, so there is
    // nothing to push or wait for.
    void Flush() override {}
    void Sync() override {}

    // Completes the marks seen so far, but only when the loop is quiet and the queue empty. If
    // mark 3 was seen and another event came in behind it, 3 stays open until that event is taken
    // too. Settle then returns when fMarkDone reaches its mark.
    void LoopIdle(bool quiet) override
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        if (quiet && fQueue.empty() && fMarkSeen > fMarkDone) {
            fMarkDone = fMarkSeen;
            registry().changed.notify_all();
        }
    }

    void SetClipboard(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(clipboard_lock());
        clipboard() = text;
    }
    // Only a reference is passed here; the text is copied inside Answer, under the clipboard's
    // lock.
    void RequestClipboard() override { Answer(clipboard()); }
    void SetPrimary(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(clipboard_lock());
        primary() = text;
    }
    void RequestPrimary() override { Answer(primary()); }

    // The window's answers to injected drags, for the driver that waits for them.
    void AnswerDrag(bool accept) override { TellDrag(accept); }
    void FinishDrop(bool accepted) override { TellDrag(accepted); }

    // Driver side; called with the registry's lock held.
    void Inject(PortEvent event)
    {
        fQueue.push_back(Item{std::move(event), 0});
        Wake();
    }
    // Numbers start at 1, because a marker of 0 is how an Item says it carries a real event.
    uint64 PushMarker()
    {
        uint64 mark = ++fMarkSent;
        fQueue.push_back(Item{PortEvent(), mark});
        Wake();
        return mark;
    }
    // At least, not equal: marks pass through the queue in order, so when mark 5 is done a driver
    // still waiting for 4 is satisfied as well.
    bool MarkDone(uint64 mark) const { return fMarkDone >= mark; }
    // A running count rather than a flag, so that drag can tell a new answer from the one before,
    // even when both say the same.
    uint64 DragAnswers() const { return fDragAnswers; }
    bool LastDragAnswer() const { return fLastDragAnswer; }
    bool QueueEmpty() const { return fQueue.empty(); }
    bool Shown() const { return fShown; }
    bool Minimized() const { return fMinimized; }
    const std::string& Title() const { return fSpec.title; }
    const void* ParentOwner() const { return fParent.owner; }
    bool Modal() const { return fSpec.modal; }
    // Where the window is, in screen pixels.
    BRect Frame() const
    {
        float s = float(fScale);
        return BRect(fFrame.left * s, fFrame.top * s, (fFrame.right + 1) * s - 1,
                     (fFrame.bottom + 1) * s - 1);
    }
    // ResizeTo and ResizeByHand replace the image, so the pointer is good only while the
    // registry's lock is held.
    cairo_surface_t* Screen() const { return fScreen; }

private:
    // Either an event (marker 0) or a marker with an empty event. Sharing one queue is what places
    // a marker behind everything injected before it.
    struct Item {
        PortEvent event;
        uint64 marker = 0;
    };

    // A request to the shared clipboard or selection, answered as a display would: later.
    void Answer(const std::string& held)
    {
        PortEvent event;
        event.kind = PortEventKind::ClipboardText;
        {
            // This scope ends before the registry's lock is taken, so a thread never holds the two
            // together and they cannot deadlock.
            std::lock_guard<std::mutex> lock(clipboard_lock());
            event.bytes = held;
        }
        std::lock_guard<std::mutex> lock(registry().lock);
        fQueue.push_back(Item{std::move(event), 0});
        Wake();
    }

    void TellDrag(bool yes)
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fDragAnswers++;
        fLastDragAnswer = yes;
        registry().changed.notify_all();
    }

    void SetShown(bool shown)
    {
        std::lock_guard<std::mutex> lock(registry().lock);
        fShown = shown;
        registry().changed.notify_all();
    }
    // Writes add up in the eventfd, so several wakes before the loop reads count as one. Callers
    // queue the item first and hold the registry's lock.
    void Wake()
    {
        uint64_t one = 1;
        ssize_t written = write(fWake, &one, sizeof(one));
        (void)written;
    }

    // Kept for the port's life: its owner is the registry key the destructor erases, and SetTitle
    // updates its title. The parent can change later, so fParent holds the current one.
    WindowSpec fSpec;
    BRect fFrame;
    ParentWindow fParent;
    int fScale = 1;
    int fWake = -1;
    cairo_surface_t* fScreen = nullptr;
    std::deque<Item> fQueue;
    // The last mark handed out, the last one taken from the queue and the last one completed;
    // fMarkDone <= fMarkSeen <= fMarkSent holds throughout.
    uint64 fMarkSent = 0;
    uint64 fMarkSeen = 0;
    uint64 fMarkDone = 0;
    uint64 fPresents = 0;
    uint64 fDragAnswers = 0;
    bool fLastDragAnswer = false;
    bool fShown = false;
    bool fMinimized = false;
    // In window units, 0 for no limit; Limits multiplies them by the scale for the driver.
    int32 fMinWidth = 0;
    int32 fMinHeight = 0;
    int32 fMaxWidth = 0;
    int32 fMaxHeight = 0;
};

// Call with the registry's lock held, and drop the result when it is released: the port may be
// destroyed from then on. Code that waits on `changed` lets go of the lock meanwhile and has to
// look the port up again.
HeadlessPort* find_port(const BWindow* window)
{
    auto it = registry().ports.find(window);
    return it == registry().ports.end() ? nullptr : it->second;
}

// Converts the point here because the scale belongs to the port. An event for a window without a
// port is dropped silently.
void inject(BWindow* window, PortEvent event)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    if (HeadlessPort* port = find_port(window)) {
        event.where = port->ToWindow(event.where);
        port->Inject(std::move(event));
    }
}

PortEvent mouse_event(PortEventKind kind, BPoint where, int32 buttons, int32 clicks,
                      uint32 modifiers)
{
    PortEvent event;
    event.kind = kind;
    event.where = where;
    event.buttons = buttons;
    event.clicks = clicks;
    event.modifiers = modifiers;
    return event;
}

// The key code is the first byte, taken as unsigned so that UTF-8 lead bytes do not turn negative:
// "é" (0xC3 0xA9) gives 0xC3. Null or empty bytes give key 0.
PortEvent key_event(PortEventKind kind, const char* bytes, uint32 modifiers)
{
    PortEvent event;
    event.kind = kind;
    event.bytes = bytes ? bytes : "";
    event.modifiers = modifiers;
    event.key = event.bytes.empty() ? 0 : uint8(event.bytes[0]);
    return event;
}

} // namespace

std::unique_ptr<DisplayPort> make_headless_port(const WindowSpec& spec)
{
    return std::make_unique<HeadlessPort>(spec);
}

BRect headless_screen_frame()
{
    return BRect(0, 0, float(gScreenWidth.load() - 1), float(gScreenHeight.load() - 1));
}

namespace headless {

// May be called before the window has a port: registration and showing both wake the wait. A
// window that is registered but hidden does not count.
bool WaitForWindow(BWindow* window, bigtime_t timeout)
{
    std::unique_lock<std::mutex> lock(registry().lock);
    return registry().changed.wait_for(lock, std::chrono::microseconds(timeout), [&] {
        HeadlessPort* port = find_port(window);
        return port && port->Shown();
    });
}

bool Settle(BWindow* window, bigtime_t timeout)
{
    // Both waits share one time limit: with 10 seconds allowed and 4 spent until the port appears,
    // 6 are left for the mark.
    bigtime_t deadline = system_time() + timeout;
    std::unique_lock<std::mutex> lock(registry().lock);
    if (!registry().changed.wait_for(lock, std::chrono::microseconds(timeout),
                                     [&] { return find_port(window) != nullptr; }))
        return false;
    // The lock has been held since the wait above succeeded, so the port is still there.
    uint64 mark = find_port(window)->PushMarker();
    bigtime_t left = std::max<bigtime_t>(deadline - system_time(), 0);
    return registry().changed.wait_for(lock, std::chrono::microseconds(left), [&] {
        HeadlessPort* port = find_port(window);
        // A window that went away has nothing left to do.
        return !port || port->MarkDone(mark);
    });
}

// Uses no marker: an empty queue is enough, even if the last event is still being handled. A
// window with no port counts as taken at once, where Settle would wait for one to appear.
bool Taken(BWindow* window, bigtime_t timeout)
{
    std::unique_lock<std::mutex> lock(registry().lock);
    return registry().changed.wait_for(lock, std::chrono::microseconds(timeout), [&] {
        HeadlessPort* port = find_port(window);
        return !port || port->QueueEmpty();
    });
}

void MouseDown(BWindow* window, BPoint where, int32 buttons, int32 clicks, uint32 modifiers)
{
    inject(window, mouse_event(PortEventKind::MouseDown, where, buttons, clicks, modifiers));
}

void MouseUp(BWindow* window, BPoint where, uint32 modifiers)
{
    inject(window, mouse_event(PortEventKind::MouseUp, where, 0, 1, modifiers));
}

void MouseMove(BWindow* window, BPoint where, int32 buttons)
{
    inject(window, mouse_event(PortEventKind::MouseMoved, where, buttons, 1, 0));
}

void MouseExit(BWindow* window)
{
    inject(window, mouse_event(PortEventKind::MouseExited, BPoint(-1, -1), 0, 1, 0));
}

// The pointer moves there first with no button down, as a real one would. The three events are
// injected under separate locks, so input from another thread can fall between them.
void Click(BWindow* window, BPoint where, int32 clicks, uint32 modifiers)
{
    MouseMove(window, where);
    MouseDown(window, where, 1, clicks, modifiers);
    MouseUp(window, where, modifiers);
}

void Wheel(BWindow* window, BPoint where, float dy, float dx)
{
    PortEvent event = mouse_event(PortEventKind::Wheel, where, 0, 1, 0);
    event.wheel = BPoint(dx, dy);
    inject(window, std::move(event));
}

// Goes to the port directly rather than through inject, since the size must pass the window's
// limits before an event is made from it.
void Resize(BWindow* window, int32 width, int32 height)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    if (HeadlessPort* port = find_port(window))
        port->ResizeByHand(width, height);
}

void SizeLimits(BWindow* window, int32* minWidth, int32* minHeight, int32* maxWidth,
                int32* maxHeight)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    // The results are set to 0 first, so a window with no port reports no limits rather than
    // leaving them unset.
    int32 none = 0;
    *minWidth = *minHeight = *maxWidth = *maxHeight = none;
    if (HeadlessPort* port = find_port(window))
        port->Limits(minWidth, minHeight, maxWidth, maxHeight);
}

void KeyDown(BWindow* window, const char* bytes, uint32 modifiers)
{
    inject(window, key_event(PortEventKind::KeyDown, bytes, modifiers));
}

void KeyUp(BWindow* window, const char* bytes, uint32 modifiers)
{
    inject(window, key_event(PortEventKind::KeyUp, bytes, modifiers));
}

void Key(BWindow* window, const char* bytes, uint32 modifiers)
{
    KeyDown(window, bytes, modifiers);
    KeyUp(window, bytes, modifiers);
}

void Type(BWindow* window, const char* text)
{
    for (const char* p = text; p && *p;) {
        size_t length = 1;
        // UTF-8 continuation bytes have the top bits 10, so they join the character before them:
        // in "é", 0xA9 & 0xc0 is 0x80 and the length becomes 2. The terminating NUL fails the
        // test, so the scan stays within the string.
        while (p[length] && (uint8(p[length]) & 0xc0) == 0x80)
            length++;
        std::string one(p, length);
        Key(window, one.c_str());
        p += length;
    }
}

// Only asks: the port stays registered and shown until the window itself acts on the event.
void RequestClose(BWindow* window)
{
    PortEvent event;
    event.kind = PortEventKind::CloseRequested;
    inject(window, event);
}

void SetActive(BWindow* window, bool active)
{
    PortEvent event;
    event.kind = active ? PortEventKind::Activated : PortEventKind::Deactivated;
    inject(window, event);
}

std::vector<BWindow*> Windows()
{
    std::lock_guard<std::mutex> lock(registry().lock);
    std::vector<BWindow*> windows;
    for (auto& [owner, port] : registry().ports)
        windows.push_back(static_cast<BWindow*>(const_cast<void*>(owner)));
    return windows;
}

int Scale(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port ? port->Scale() : 1;
}

bool IsShown(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port && port->Shown();
}

bool IsMinimized(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port && port->Minimized();
}

std::string ScreenTitle(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port ? port->Title() : std::string();
}

BRect ScreenFrame(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port ? port->Frame() : BRect();
}

BWindow* TransientFor(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port ? static_cast<BWindow*>(const_cast<void*>(port->ParentOwner())) : nullptr;
}

bool IsModal(BWindow* window)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    return port && port->Modal();
}

// Windows already on the screen are neither moved nor told; the new size shows in the next
// headless_screen_frame.
void SetScreenSize(int32 width, int32 height)
{
    gScreenWidth = width;
    gScreenHeight = height;
}

// An alpha of 0 marks a missing window or a point outside the image; a real pixel has alpha 255.
rgb_color Pixel(BWindow* window, int32 x, int32 y)
{
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    if (!port)
        return {0, 0, 0, 0};
    cairo_surface_t* screen = port->Screen();
    int width = cairo_image_surface_get_width(screen);
    int height = cairo_image_surface_get_height(screen);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {0, 0, 0, 0};
    // Rows are a stride apart, which cairo chooses and which may exceed the width times 4.
    const unsigned char* row
        = cairo_image_surface_get_data(screen) + size_t(y) * size_t(cairo_image_surface_get_stride(screen));
    uint32 pixel;
    // RGB24 keeps each pixel in a native-endian 32-bit word with red in bits 16 to 23, so shifts
    // work on any byte order: 0x00FF8000 gives 255, 128, 0.
    std::memcpy(&pixel, row + size_t(x) * 4, 4);
    return {uint8(pixel >> 16), uint8(pixel >> 8), uint8(pixel), 255};
}

status_t WriteScreenshot(BWindow* window, const char* path)
{
    // Held while the file is written, so the image is neither replaced nor drawn into halfway;
    // windows that need the lock wait meanwhile.
    std::lock_guard<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    if (!port)
        return B_BAD_VALUE;
    return cairo_surface_write_to_png(port->Screen(), path) == CAIRO_STATUS_SUCCESS ? B_OK
                                                                                   : B_IO_ERROR;
}

std::string Clipboard()
{
    std::lock_guard<std::mutex> lock(clipboard_lock());
    return clipboard();
}

// No window is told of the change; it gets the new text with its next RequestClipboard.
void SetClipboard(const std::string& text)
{
    std::lock_guard<std::mutex> lock(clipboard_lock());
    clipboard() = text;
}

namespace {

// Injects a drag event and waits for the window's answer to it.
bool drag(BWindow* window, PortEventKind kind, BPoint where, const std::string& uriList,
          bigtime_t timeout)
{
    PortEvent event;
    event.kind = kind;
    event.where = where;
    event.bytes = uriList;
    std::unique_lock<std::mutex> lock(registry().lock);
    HeadlessPort* port = find_port(window);
    if (!port)
        return false;
    // Read before the event goes in and under the same lock, so even the quickest answer counts as
    // new.
    uint64 before = port->DragAnswers();
    event.where = port->ToWindow(event.where);
    port->Inject(std::move(event));
    bool answered = registry().changed.wait_for(lock, std::chrono::microseconds(timeout), [&] {
        HeadlessPort* now = find_port(window);
        return !now || now->DragAnswers() > before;
    });
    // The window may have closed during the wait, which also ends it; that, like a timeout, is
    // reported as a refusal.
    HeadlessPort* now = find_port(window);
    return answered && now && now->LastDragAnswer();
}

} // namespace

bool DragOver(BWindow* window, BPoint where, const std::string& uriList, bigtime_t timeout)
{
    return drag(window, PortEventKind::DragMoved, where, uriList, timeout);
}

bool Drop(BWindow* window, BPoint where, const std::string& uriList, bigtime_t timeout)
{
    return drag(window, PortEventKind::Dropped, where, uriList, timeout);
}

std::string Primary()
{
    std::lock_guard<std::mutex> lock(clipboard_lock());
    return primary();
}

void SetPrimary(const std::string& text)
{
    std::lock_guard<std::mutex> lock(clipboard_lock());
    primary() = text;
}

} // namespace headless
} // namespace platform
