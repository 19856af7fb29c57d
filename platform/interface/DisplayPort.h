// DisplayPort: the seam between a window and what shows it.
//
// Internal to platform/interface; no public header includes it. A BWindow draws its views into
// one back buffer (a cairo image surface, CAIRO_FORMAT_RGB24, the size of the window's content)
// and hands finished areas to its port, which puts them on a screen: a real X window (x11/) or
// an image that tests read (headless/). Input comes back the other way as PortEvents.
//
// Scale: on a dense screen each of the window's pixels covers Scale() x Scale() screen pixels.
// Everything between window and port (sizes, positions, areas, input) is in the window's own
// units; only the back buffer has Scale() times the pixels each way (with that device scale set
// on it), and the port alone works in screen pixels.
//
// Threads: a port is made, used and destroyed on its window's own thread only, so no display
// connection is ever shared between threads. The window's loop sleeps in one poll() on
// Descriptor() (with its queue's descriptor and its pulse deadline) and then takes every event
// NextEvent has.
#pragma once

#include "platform/interface/BackEnd.h"
#include "platform/support/BRect.h"

#include <cairo.h>

#include <memory>
#include <string>

namespace platform {

enum class PortEventKind {
    MouseDown,      // where, buttons (the buttons now down), clicks, modifiers
    MouseUp,        // where, buttons (the buttons still down), modifiers
    MouseMoved,     // where, buttons, modifiers
    MouseExited,    // the pointer left the window
    KeyDown,        // bytes, key, modifiers
    KeyUp,          // bytes, key, modifiers
    CloseRequested, // the window manager asks the window to close
    Exposed,        // rect: an area of the screen lost its pixels; present it again
    Activated,      // the window got the keyboard focus
    Deactivated,    // the window lost it
    Moved,          // where: the new screen position of the content's top-left corner
    Minimized,      // the window was iconified (true in `minimized`) or restored
    ClipboardText,  // bytes: the answer to RequestClipboard or RequestPrimary (empty: none)
    DragMoved,      // where, bytes: what another program drags is over the window; bytes is
                    // its text/uri-list. The window answers each with AnswerDrag
    DragExited,     // it left the window, or its drag ended without a drop here
    Dropped,        // where, bytes: it was dropped on the window; answered with FinishDrop
    DisplayLost,    // the connection to the display is gone; the port does nothing more
    Wheel,          // where, wheel, modifiers: the mouse wheel turned over the window
    Resized,        // size: the screen (its window manager) gave the content a new size
};

struct PortEvent {
    PortEventKind kind = PortEventKind::MouseMoved;
    BPoint where;          // mouse: content coordinates; Moved: screen coordinates
    int32 buttons = 0;     // B_PRIMARY_MOUSE_BUTTON 1, B_SECONDARY_MOUSE_BUTTON 2, B_TERTIARY 4
    int32 clicks = 1;      // 2 for a double click (same spot, within 400 ms)
    uint32 modifiers = 0;  // B_SHIFT_KEY, B_COMMAND_KEY | B_CONTROL_KEY (Ctrl), B_OPTION_KEY (Alt)
    std::string bytes;     // keys: the UTF-8 text of the key, or its one control byte
    int32 key = 0;         // keys: the hardware key code (X keycode; 0 for a composed letter)
    bool minimized = false;
    BRect rect;            // Exposed
    BPoint wheel;          // Wheel: steps turned, x to the right and y down positive
    BPoint size;           // Resized: the content's new width and height in pixels
};

// The window a dialog belongs to. The screen keeps the dialog above it and lets its manager
// treat the two as one (WM_TRANSIENT_FOR on X).
struct ParentWindow {
    const void* owner = nullptr; // its BWindow; null for none
    unsigned long native = 0;    // its window on the display (NativeId), 0 when not known
    bool operator==(const ParentWindow&) const = default;
};

// What a window asks of the screen. All flags come from the window's look, feel and flags.
struct WindowSpec {
    const void* owner = nullptr; // the BWindow, for lookups by the headless driver
    BRect frame;                 // the content area in screen coordinates (both edges inside)
    std::string title;
    bool resizable = true;       // false: min size = max size, no resize handles
    bool zoomable = true;        // false: no maximise button or action
    bool minimizable = true;
    bool closable = true;
    bool movable = true;
    bool bordered = true;        // false: no frame at all (B_NO_BORDER_WINDOW_LOOK)
    bool titled = true;
    bool modal = false;          // a modal window stays above the application's other windows
    bool floating = false;
    ParentWindow parent;         // the window it is a dialog for, if any
};

class DisplayPort {
public:
    virtual ~DisplayPort() = default;

    // Screen pixels per window pixel each way, fixed for the port's life (1 or more).
    virtual int Scale() const { return 1; }

    // The descriptor to poll for input (POLLIN), -1 when there is none.
    virtual int Descriptor() const = 0;
    // Takes the next event without blocking; reads what the display has sent. False when
    // there is none.
    virtual bool NextEvent(PortEvent& event) = 0;
    // Whether events wait where poll() cannot see them (already read from the connection);
    // the window then takes them before it sleeps.
    virtual bool EventsWaiting() const { return false; }

    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Minimize(bool minimize) = 0;
    virtual void Activate() = 0;
    virtual void MoveTo(BPoint screenLeftTop) = 0;
    virtual void ResizeTo(int32 width, int32 height) = 0; // content size in pixels
    // The sizes a person may give the window on the screen (content pixels; a maximum of 0
    // means no limit). A window that is not resizable keeps its one size regardless.
    virtual void SetSizeLimits(int32 minWidth, int32 minHeight, int32 maxWidth, int32 maxHeight)
    {
        (void)minWidth, (void)minHeight, (void)maxWidth, (void)maxHeight;
    }
    virtual void SetTitle(const char* title) = 0;
    // The window it belongs to changed (a dialog made for another window, or for none now).
    virtual void SetParent(const ParentWindow& parent) = 0;
    // The display's own name of the window, which other windows' ports can give as their
    // parent; 0 where the display has none.
    virtual unsigned long NativeId() const { return 0; }

    // Puts `area` (content coordinates, whole pixels, both edges inside) of the back buffer on
    // the screen. The buffer is the window's and stays valid until the next call.
    virtual void Present(cairo_surface_t* backBuffer, const BRect& area) = 0;
    // Sends what is queued to the display; Sync also waits until the display has done it.
    virtual void Flush() = 0;
    virtual void Sync() = 0;

    // The window's loop calls this once each time it has taken the events, handled its
    // messages and painted; the headless port tells waiting drivers from here.
    virtual void LoopIdle(bool quiet) { (void)quiet; }

    // The clipboard: text the window offers, and a request whose answer arrives later as a
    // ClipboardText event.
    virtual void SetClipboard(const std::string& text) = 0;
    virtual void RequestClipboard() = 0;
    // The primary selection (what was selected last, pasted with the middle button): text the
    // window offers, and a request answered later by a ClipboardText event as well.
    virtual void SetPrimary(const std::string& text) { (void)text; }
    virtual void RequestPrimary() {}

    // Drags from other programs: whether a drop where the last DragMoved was would be taken
    // (the pointer shows it), and whether the window took the Dropped one.
    virtual void AnswerDrag(bool accept) { (void)accept; }
    virtual void FinishDrop(bool accepted) { (void)accepted; }
};

// Opens a port for a window; on failure null and the reason in `error`.
std::unique_ptr<DisplayPort> open_display_port(const WindowSpec& spec, std::string* error);

// The two back ends (x11/X11Port.cpp, headless/HeadlessPort.cpp).
std::unique_ptr<DisplayPort> make_x11_port(const WindowSpec& spec, std::string* error);
std::unique_ptr<DisplayPort> make_headless_port(const WindowSpec& spec);
// Whether an X display can be reached (XOpenDisplay on $DISPLAY), with the reason when not.
bool x11_display_reachable(std::string* why);

// The screen windows are placed on, in screen coordinates (both edges inside); an invalid
// rectangle when the back end cannot say. Asked of the display each time, since screens change.
BRect screen_frame();
bool x11_screen_frame(BRect* frame);
BRect headless_screen_frame();

} // namespace platform
