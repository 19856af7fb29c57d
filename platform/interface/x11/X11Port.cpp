// X11Port: a window's screen on an X display.
//
// Each port owns one Display connection and one top-level window, and is used only on its
// window's thread, so Xlib's locks are never contended. Pixels go from the window's back buffer
// to the X window with XPutImage (through cairo-xlib on screens that keep pixels differently);
// input comes back as X events, which NextEvent reads without blocking, turns into PortEvents
// through a table of handlers indexed by X event type, and queues. Keys pass through the X input method first, so dead keys and compose
// sequences give the letters they should.
//
// On a dense screen (a scale above 1, chosen from the environment and the display's Xft.dpi) the
// X window has that many times the pixels each way. The port keeps its sizes and positions in
// the screen's pixels and converts at its edge: what it tells the window, and what the window
// asks of it, are in the window's own units.
//
// A connection can die under a live window (the server stops, a remote link drops). Xlib's
// default reaction is exit(); here the per-display exit handler only marks the port lost, the
// port reports one DisplayLost and from then on touches the connection only to close it.

#include "platform/interface/x11/X11Port.h"

#include "platform/interface/GraphicsDefs.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/storage/BResources.h"

#include <cairo-xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// A second press of the same button within this time and distance is a double click.
constexpr Time kDoubleClickTime = 400;
constexpr int kDoubleClickDistance = 4;

// _MOTIF_WM_HINTS: the de facto way to tell window managers which frame parts and actions a
// window has. Every manager in use still reads it.
enum : unsigned long {
    kMotifFunctions = 1 << 0,
    kMotifDecorations = 1 << 1,
    kMotifFuncResize = 1 << 1,
    kMotifFuncMove = 1 << 2,
    kMotifFuncMinimize = 1 << 3,
    kMotifFuncMaximize = 1 << 4,
    kMotifFuncClose = 1 << 5,
    kMotifDecorBorder = 1 << 1,
    kMotifDecorResizeHandle = 1 << 2,
    kMotifDecorTitle = 1 << 3,
    kMotifDecorMenu = 1 << 4,
    kMotifDecorMinimize = 1 << 5,
    kMotifDecorMaximize = 1 << 6,
};

// The atoms a port uses, interned in one round trip.
enum AtomIndex {
    kWmProtocols,
    kWmDeleteWindow,
    kNetWmName,
    kUtf8String,
    kMotifWmHints,
    kNetWmState,
    kNetWmStateModal,
    kNetWmStateAbove,
    kNetWmStateHidden,
    kNetActiveWindow,
    kNetWmWindowType,
    kNetWmWindowTypeNormal,
    kNetWmWindowTypeDialog,
    kClipboard,
    kTargets,
    kText,
    kClipboardProperty,
    kNetWmPid,
    kNetWmIcon,
    kXdndAware,
    kXdndEnter,
    kXdndPosition,
    kXdndStatus,
    kXdndLeave,
    kXdndDrop,
    kXdndFinished,
    kXdndSelection,
    kXdndTypeList,
    kXdndActionCopy,
    kUriList,
    kDropProperty,
    kAtomCount
};

const char* const kAtomNames[kAtomCount] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_MOTIF_WM_HINTS",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MODAL",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "CLIPBOARD",
    "TARGETS",
    "TEXT",
    "MURVATEK_CLIPBOARD",
    "_NET_WM_PID",
    "_NET_WM_ICON",
    "XdndAware",
    "XdndEnter",
    "XdndPosition",
    "XdndStatus",
    "XdndLeave",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndTypeList",
    "XdndActionCopy",
    "text/uri-list",
    "MURVATEK_DROP",
};

// The drag-and-drop protocol version this side speaks; sources of versions 3 to 5 are taken.
constexpr long kXdndVersion = 5;
constexpr long kXdndOldestVersion = 3;

// Keys whose bytes are the platform's own key codes rather than the text X gives for them.
struct SpecialKey {
    KeySym sym;
    uint8 byte;
};

constexpr SpecialKey kSpecialKeys[] = {
    {XK_Return, B_ENTER},         {XK_KP_Enter, B_ENTER},         {XK_Tab, B_TAB},
    {XK_ISO_Left_Tab, B_TAB},     {XK_KP_Tab, B_TAB},             {XK_BackSpace, B_BACKSPACE},
    {XK_Delete, B_DELETE},        {XK_KP_Delete, B_DELETE},       {XK_Escape, B_ESCAPE},
    {XK_Left, B_LEFT_ARROW},      {XK_KP_Left, B_LEFT_ARROW},     {XK_Right, B_RIGHT_ARROW},
    {XK_KP_Right, B_RIGHT_ARROW}, {XK_Up, B_UP_ARROW},            {XK_KP_Up, B_UP_ARROW},
    {XK_Down, B_DOWN_ARROW},      {XK_KP_Down, B_DOWN_ARROW},     {XK_Home, B_HOME},
    {XK_KP_Home, B_HOME},         {XK_End, B_END},                {XK_KP_End, B_END},
    {XK_Page_Up, B_PAGE_UP},      {XK_KP_Page_Up, B_PAGE_UP},     {XK_Page_Down, B_PAGE_DOWN},
    {XK_KP_Page_Down, B_PAGE_DOWN}, {XK_Insert, B_INSERT},        {XK_KP_Insert, B_INSERT},
    {XK_F1, B_FUNCTION_KEY},      {XK_F2, B_FUNCTION_KEY},        {XK_F3, B_FUNCTION_KEY},
    {XK_F4, B_FUNCTION_KEY},      {XK_F5, B_FUNCTION_KEY},        {XK_F6, B_FUNCTION_KEY},
    {XK_F7, B_FUNCTION_KEY},      {XK_F8, B_FUNCTION_KEY},        {XK_F9, B_FUNCTION_KEY},
    {XK_F10, B_FUNCTION_KEY},     {XK_F11, B_FUNCTION_KEY},       {XK_F12, B_FUNCTION_KEY},
};

int ignore_protocol_error(Display*, XErrorEvent*)
{
    // Requests on a window that vanished or a focus change the server refused are harmless to a
    // port; Xlib's default handler would end the program over them.
    return 0;
}

int ignore_io_error(Display*)
{
    // Returning lets Xlib call the display's exit handler, which marks the port lost.
    return 0;
}

void ignore_io_exit(Display*, void*) {}

// Xlib must be made thread-safe before its first connection, and its error handlers are
// process-wide; both are set once, whichever window opens first.
void prepare_xlib()
{
    static std::once_flag once;
    std::call_once(once, [] {
        XInitThreads();
        XSetIOErrorHandler(ignore_io_error);
        XSetErrorHandler(ignore_protocol_error);
    });
}

// The display's Xft.dpi resource (what desktops set for a dense screen), empty when unset.
std::string xft_dpi(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (resources == nullptr)
        return std::string();
    static std::once_flag once;
    std::call_once(once, [] { XrmInitialize(); });
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr)
        return std::string();
    char* type = nullptr;
    XrmValue value = {};
    std::string dpi;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr
        && type != nullptr && std::strcmp(type, "String") == 0)
        dpi.assign(value.addr, value.size > 0 ? value.size - 1 : 0);
    XrmDestroyDatabase(database);
    return dpi;
}

int scale_of(Display* display)
{
    std::string dpi = xft_dpi(display);
    return display_scale(dpi.empty() ? nullptr : dpi.c_str());
}

// Opens a connection on $DISPLAY, or says why there is none.
Display* open_display(std::string* why)
{
    prepare_xlib();
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        if (why)
            *why = "no display: DISPLAY is not set";
        return nullptr;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr && why)
        *why = std::string("cannot open the display \"") + name + "\"";
    return display;
}

void append_utf8(std::string& out, uint32 code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x110000) {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

// The text of a keysym, for the keysyms whose code point follows from their value: Latin-1 and
// the Unicode range. That is enough for the letters and digits of shortcuts.
std::string keysym_text(KeySym sym)
{
    std::string text;
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        append_utf8(text, uint32(sym));
    else if (sym >= 0x01000100 && sym <= 0x0110ffff)
        append_utf8(text, uint32(sym - 0x01000000));
    return text;
}

std::string latin1_to_utf8(const unsigned char* bytes, size_t length)
{
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; i++)
        append_utf8(out, bytes[i]);
    return out;
}

// STRING is Latin-1; characters outside it become '?', as other clients do, and `whole`
// tells whether there were none.
std::string utf8_to_latin1(const std::string& text, bool* whole = nullptr)
{
    bool fits = true;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out += char(c);
            i++;
            continue;
        }
        uint32 code = 0x100;
        size_t length = 1;
        if ((c & 0xe0) == 0xc0 && i + 1 < text.size()) {
            code = ((c & 0x1fu) << 6) | ((unsigned char)text[i + 1] & 0x3fu);
            length = 2;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
        }
        if (code > 0xff) {
            code = '?';
            fits = false;
        }
        out += char(code);
        i += length;
    }
    if (whole)
        *whole = fits;
    return out;
}

uint32 modifiers_of(unsigned int state)
{
    uint32 modifiers = 0;
    if (state & ShiftMask)
        modifiers |= B_SHIFT_KEY;
    if (state & ControlMask)
        modifiers |= B_COMMAND_KEY | B_CONTROL_KEY;
    if (state & Mod1Mask)
        modifiers |= B_OPTION_KEY;
    if (state & LockMask)
        modifiers |= B_CAPS_LOCK;
    return modifiers;
}

int32 buttons_of(unsigned int state)
{
    int32 buttons = 0;
    if (state & Button1Mask)
        buttons |= B_PRIMARY_MOUSE_BUTTON;
    if (state & Button3Mask)
        buttons |= B_SECONDARY_MOUSE_BUTTON;
    if (state & Button2Mask)
        buttons |= B_TERTIARY_MOUSE_BUTTON;
    return buttons;
}

// The platform's button for an X button; 0 for the wheel and the side buttons.
int32 button_of(unsigned int button)
{
    switch (button) {
    case Button1:
        return B_PRIMARY_MOUSE_BUTTON;
    case Button2:
        return B_TERTIARY_MOUSE_BUTTON;
    case Button3:
        return B_SECONDARY_MOUSE_BUTTON;
    default:
        return 0;
    }
}

// A maximum size for a side that has none, as WM_NORMAL_HINTS needs a number for both.
constexpr int kNoLimit = 32767;

int32 whole(float coordinate)
{
    return int32(std::floor(coordinate + 0.5f));
}

class X11Port final : public DisplayPort {
public:
    explicit X11Port(Display* display);
    ~X11Port() override;

    void Create(const WindowSpec& spec);
    Window WindowId() const { return fWindow; }

    int Scale() const override { return fScale; }
    int Descriptor() const override;
    bool NextEvent(PortEvent& event) override;
    bool EventsWaiting() const override;

    void Show() override;
    void Hide() override;
    void Minimize(bool minimize) override;
    void Activate() override;
    void MoveTo(BPoint screenLeftTop) override;
    void ResizeTo(int32 width, int32 height) override;
    void SetSizeLimits(int32 minWidth, int32 minHeight, int32 maxWidth, int32 maxHeight) override;
    void SetTitle(const char* title) override;
    void SetParent(const ParentWindow& parent) override;
    unsigned long NativeId() const override { return fWindow; }

    void Present(cairo_surface_t* backBuffer, const BRect& area) override;
    void Flush() override;
    void Sync() override;

    void SetClipboard(const std::string& text) override;
    void RequestClipboard() override;
    void SetPrimary(const std::string& text) override;
    void RequestPrimary() override;

    void AnswerDrag(bool accept) override;
    void FinishDrop(bool accepted) override;

private:
    using Handler = void (X11Port::*)(XEvent&);
    static const std::array<Handler, LASTEvent>& Handlers();

    static void ConnectionLost(Display*, void* port);

    void OpenInputMethod(long* eventMask);
    void SetSizeHints();
    void SetMotifHints(const WindowSpec& spec);
    void SetState(const WindowSpec& spec);
    bool ManagerRunning();

    void ReadDisplay();
    void Push(PortEvent event);
    // A point of the screen's pixels in the window's units, and a length the other way.
    BPoint ToWindow(int x, int y) const;
    int32 ToScreen(int32 length) const { return length * fScale; }
    PortEvent PointerEvent(PortEventKind kind, int x, int y, unsigned state, int32 buttons) const;
    void CheckPosition();

    void OnButtonPress(XEvent& event);
    void OnButtonRelease(XEvent& event);
    void OnMotion(XEvent& event);
    void OnEnter(XEvent& event);
    void OnLeave(XEvent& event);
    void OnKeyPress(XEvent& event);
    void OnKeyRelease(XEvent& event);
    void OnExpose(XEvent& event);
    void OnFocusIn(XEvent& event);
    void OnFocusOut(XEvent& event);
    void OnConfigure(XEvent& event);
    void OnReparent(XEvent& event);
    void OnMap(XEvent& event);
    void OnUnmap(XEvent& event);
    void OnProperty(XEvent& event);
    void OnClientMessage(XEvent& event);
    void OnMapping(XEvent& event);
    void OnSelectionRequest(XEvent& event);
    void OnSelectionNotify(XEvent& event);
    void OnSelectionClear(XEvent& event);

    void SetIdentity();

    void OnDragEnter(const XClientMessageEvent& message);
    void OnDragPosition(const XClientMessageEvent& message);
    void OnDragLeave(const XClientMessageEvent& message);
    void OnDragDrop(const XClientMessageEvent& message);
    void OnDragData(const XSelectionEvent& notify);
    void RequestDragData(Time time);
    void PushDrag(PortEventKind kind);
    void SendToDragSource(Atom type, long flags, long action);

    std::string KeyBytes(XKeyEvent& key, KeySym* symOut);
    bool AnswerSelection(Window requestor, Atom property, Atom target, const std::string& text);
    // Takes `selection` (CLIPBOARD or PRIMARY) with `text`; false when another client kept it.
    bool OwnSelection(Atom selection, const std::string& text, std::string* held);
    void RequestSelection(Atom selection, bool* owns, std::string* held);
    size_t PropertyLimit() const;
    // The bytes of an 8-bit property a selection owner put on our window, taken off it; false
    // when there are none. `type` gets the property's type.
    bool TakeProperty(Atom property, Atom* type, std::string* bytes);

    Display* fDisplay;
    int fScreen = 0;
    Window fRoot = 0;
    Window fWindow = 0;
    Atom fAtoms[kAtomCount] = {};
    XIM fInputMethod = nullptr;
    XIC fInputContext = nullptr;
    // Back buffers go to the window with XPutImage straight from their pixels when the screen
    // stores pixels as they do; through a cairo-xlib surface, which converts, otherwise.
    GC fGC = nullptr;
    cairo_surface_t* fSurface = nullptr;

    int fScale = 1;
    // The window's size in screen pixels.
    int32 fWidth = 1;
    int32 fHeight = 1;
    bool fResizable = true;
    // SetSizeLimits, in screen pixels (a maximum of 0: none), and the request number of the
    // last XResizeWindow, before which ConfigureNotify sizes are out of date.
    int32 fMinWidth = 0;
    int32 fMinHeight = 0;
    int32 fMaxWidth = 0;
    int32 fMaxHeight = 0;
    unsigned long fResizeRequest = 0;
    BPoint fWantedPosition;   // where Show puts the window, in screen pixels
    BPoint fReportedPosition; // the position last told as Moved, likewise
    bool fPositionMayHaveChanged = false;

    bool fLost = false;
    bool fLostReported = false;
    bool fUnflushed = false;

    bool fMapped = false;
    bool fHidden = false;
    // The request numbers of the last Hide and of the last call that showed the window again,
    // to tell the unmapping Hide causes from one the manager does (iconifying).
    unsigned long fHideRequest = 0;
    unsigned long fShowRequest = 0;
    bool fMinimized = false;
    bool fActive = false;

    // Double clicks.
    unsigned int fLastButton = 0;
    Time fLastPressTime = 0;
    int fLastPressX = 0;
    int fLastPressY = 0;
    int32 fClicks = 0;

    // The bytes each held key gave on its press, for its release.
    std::unordered_map<unsigned int, std::string> fHeldKeys;

    std::string fClipboard;
    bool fOwnsClipboard = false;
    // The primary selection: the text selected last in one of the window's fields.
    std::string fPrimary;
    bool fOwnsPrimary = false;
    // Requests for either selection not yet answered.
    int fClipboardRequests = 0;

    // The drag another program is doing over the window (XDND), from its XdndEnter to its
    // XdndLeave or its drop. Its files come as text/uri-list, asked for once per drag.
    struct Drag {
        Window source = 0;
        long version = 0;
        bool offersUris = false;
        bool requested = false;
        bool haveUris = false;
        std::string uris;
        BPoint where;
        Time time = CurrentTime;
        bool positionWaiting = false; // a position is answered once the files are known
        bool dropWaiting = false;
        bool accepted = false;        // the answer to the last position
    };
    Drag fDrag;

    std::deque<PortEvent> fQueue;
};

X11Port::X11Port(Display* display) : fDisplay(display)
{
    XSetIOErrorExitHandler(fDisplay, ConnectionLost, this);
}

X11Port::~X11Port()
{
    if (fInputContext)
        XDestroyIC(fInputContext);
    if (fInputMethod)
        XCloseIM(fInputMethod);
    if (fGC)
        XFreeGC(fDisplay, fGC);
    if (fLost) {
        // Destroying a cairo-xlib surface on a dead connection hangs on the display's lock.
        // Closing the display first finishes cairo's device through its close hook, and the
        // surface then goes without touching the connection. Closing itself is safe once the
        // exit handler no longer ends the program: it frees Xlib's side and the socket.
        XCloseDisplay(fDisplay);
        if (fSurface)
            cairo_surface_destroy(fSurface);
        return;
    }
    // The cairo surface holds a picture of the window, so it goes before the window.
    if (fSurface)
        cairo_surface_destroy(fSurface);
    XDestroyWindow(fDisplay, fWindow);
    XCloseDisplay(fDisplay);
}

void X11Port::ConnectionLost(Display*, void* port)
{
    static_cast<X11Port*>(port)->fLost = true;
}

void X11Port::Create(const WindowSpec& spec)
{
    fScreen = DefaultScreen(fDisplay);
    fRoot = RootWindow(fDisplay, fScreen);
    XInternAtoms(fDisplay, const_cast<char**>(kAtomNames), kAtomCount, False, fAtoms);

    fScale = std::max(1, scale_of(fDisplay));
    fWidth = ToScreen(std::max<int32>(1, whole(spec.frame.right - spec.frame.left) + 1));
    fHeight = ToScreen(std::max<int32>(1, whole(spec.frame.bottom - spec.frame.top) + 1));
    fResizable = spec.resizable;
    fWantedPosition = BPoint(ToScreen(whole(spec.frame.left)), ToScreen(whole(spec.frame.top)));
    fReportedPosition = fWantedPosition;

    long eventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask
        | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask
        | FocusChangeMask | StructureNotifyMask | PropertyChangeMask;

    XSetWindowAttributes attributes = {};
    // No background: the server would paint it on every Expose before the window presents its
    // own pixels, which shows as a flash.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = eventMask;
    fWindow = XCreateWindow(fDisplay, fRoot, int(fWantedPosition.x), int(fWantedPosition.y),
                            unsigned(fWidth), unsigned(fHeight), 0, CopyFromParent, InputOutput,
                            CopyFromParent,
                            CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask,
                            &attributes);

    SetTitle(spec.title.c_str());

    XClassHint classHint;
    classHint.res_name = const_cast<char*>("murvatek");
    classHint.res_class = const_cast<char*>("Murvatek");
    XSetClassHint(fDisplay, fWindow, &classHint);
    SetIdentity();

    XSetWMProtocols(fDisplay, fWindow, &fAtoms[kWmDeleteWindow], 1);

    // Without the input hint some managers never give the window the keyboard.
    XWMHints wmHints = {};
    wmHints.flags = InputHint | StateHint;
    wmHints.input = True;
    wmHints.initial_state = NormalState;
    XSetWMHints(fDisplay, fWindow, &wmHints);

    SetSizeHints();
    SetMotifHints(spec);
    SetState(spec);
    SetParent(spec.parent);

    OpenInputMethod(&eventMask);
    XSelectInput(fDisplay, fWindow, eventMask);

    // Held keys then send presses only, so a repeat is not mistaken for a release.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(fDisplay, True, &supported);

    // cairo 1.16 leaks a little memory on each partial paint to an xlib surface, so it is
    // used only for screens whose pixels differ from the back buffer's.
    Visual* visual = DefaultVisual(fDisplay, fScreen);
    if (DefaultDepth(fDisplay, fScreen) == 24 && visual->c_class == TrueColor
        && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00
        && visual->blue_mask == 0xff)
        fGC = XCreateGC(fDisplay, fWindow, 0, nullptr);
    else
        fSurface = cairo_xlib_surface_create(fDisplay, fWindow, visual, fWidth, fHeight);
    fUnflushed = true;
}

void X11Port::OpenInputMethod(long* eventMask)
{
    // Locale modifiers are process-wide state that XOpenIM reads, so windows opening on two
    // threads at once take turns.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    XSetLocaleModifiers("");
    fInputMethod = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
    if (fInputMethod == nullptr) {
        // XMODIFIERS names an input method server that is not running; Xlib's own compose
        // tables still handle dead keys.
        XSetLocaleModifiers("@im=none");
        fInputMethod = XOpenIM(fDisplay, nullptr, nullptr, nullptr);
    }
    if (fInputMethod == nullptr)
        return;
    fInputContext = XCreateIC(fInputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing,
                              XNClientWindow, fWindow, XNFocusWindow, fWindow, nullptr);
    if (fInputContext == nullptr) {
        XCloseIM(fInputMethod);
        fInputMethod = nullptr;
        return;
    }
    unsigned long filterMask = 0;
    if (XGetICValues(fInputContext, XNFilterEvents, &filterMask, nullptr) == nullptr)
        *eventMask |= long(filterMask);
}

void X11Port::SetSizeHints()
{
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr)
        return;
    // The window's frame is where its content goes: static gravity asks the manager to put the
    // client area, not the decorated frame, at the given position.
    hints->flags = PPosition | USPosition | PSize | PWinGravity;
    hints->x = int(fWantedPosition.x);
    hints->y = int(fWantedPosition.y);
    hints->width = fWidth;
    hints->height = fHeight;
    hints->win_gravity = StaticGravity;
    if (!fResizable) {
        hints->flags |= PMinSize | PMaxSize;
        hints->min_width = hints->max_width = fWidth;
        hints->min_height = hints->max_height = fHeight;
    } else {
        if (fMinWidth > 1 || fMinHeight > 1) {
            hints->flags |= PMinSize;
            hints->min_width = std::max<int32>(1, fMinWidth);
            hints->min_height = std::max<int32>(1, fMinHeight);
        }
        if (fMaxWidth > 0 || fMaxHeight > 0) {
            hints->flags |= PMaxSize;
            hints->max_width = fMaxWidth > 0 ? fMaxWidth : kNoLimit;
            hints->max_height = fMaxHeight > 0 ? fMaxHeight : kNoLimit;
        }
        // Sizes the manager offers come in whole window pixels, so none is left half drawn.
        if (fScale > 1) {
            hints->flags |= PResizeInc | PBaseSize;
            hints->width_inc = hints->height_inc = fScale;
            hints->base_width = hints->base_height = 0;
        }
    }
    XSetWMNormalHints(fDisplay, fWindow, hints);
    XFree(hints);
}

void X11Port::SetMotifHints(const WindowSpec& spec)
{
    unsigned long functions = 0;
    if (spec.movable)
        functions |= kMotifFuncMove;
    if (spec.resizable)
        functions |= kMotifFuncResize;
    if (spec.minimizable)
        functions |= kMotifFuncMinimize;
    if (spec.zoomable && spec.resizable)
        functions |= kMotifFuncMaximize;
    if (spec.closable)
        functions |= kMotifFuncClose;

    unsigned long decorations = 0;
    if (spec.bordered) {
        decorations = kMotifDecorBorder;
        if (spec.titled)
            decorations |= kMotifDecorTitle | kMotifDecorMenu;
        if (spec.resizable)
            decorations |= kMotifDecorResizeHandle;
        if (spec.minimizable)
            decorations |= kMotifDecorMinimize;
        if (spec.zoomable && spec.resizable)
            decorations |= kMotifDecorMaximize;
    }

    long hints[5] = {long(kMotifFunctions | kMotifDecorations), long(functions),
                     long(decorations), 0, 0};
    XChangeProperty(fDisplay, fWindow, fAtoms[kMotifWmHints], fAtoms[kMotifWmHints], 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
}

void X11Port::SetState(const WindowSpec& spec)
{
    // Managers read _NET_WM_STATE when the window is first mapped, so setting the property
    // beforehand is enough; later changes would need client messages.
    std::vector<Atom> states;
    if (spec.modal)
        states.push_back(fAtoms[kNetWmStateModal]);
    if (spec.floating)
        states.push_back(fAtoms[kNetWmStateAbove]);
    if (!states.empty())
        XChangeProperty(fDisplay, fWindow, fAtoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(states.data()), int(states.size()));

    Atom type = fAtoms[spec.modal ? kNetWmWindowTypeDialog : kNetWmWindowTypeNormal];
    XChangeProperty(fDisplay, fWindow, fAtoms[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
}

bool X11Port::ManagerRunning()
{
    // A window manager is the one client that redirects the root's structure requests.
    XWindowAttributes root;
    if (!XGetWindowAttributes(fDisplay, fRoot, &root))
        return false;
    return (root.all_event_masks & SubstructureRedirectMask) != 0;
}

const std::array<X11Port::Handler, LASTEvent>& X11Port::Handlers()
{
    static const std::array<Handler, LASTEvent> handlers = [] {
        std::array<Handler, LASTEvent> table{};
        table[ButtonPress] = &X11Port::OnButtonPress;
        table[ButtonRelease] = &X11Port::OnButtonRelease;
        table[MotionNotify] = &X11Port::OnMotion;
        table[EnterNotify] = &X11Port::OnEnter;
        table[LeaveNotify] = &X11Port::OnLeave;
        table[KeyPress] = &X11Port::OnKeyPress;
        table[KeyRelease] = &X11Port::OnKeyRelease;
        table[Expose] = &X11Port::OnExpose;
        table[FocusIn] = &X11Port::OnFocusIn;
        table[FocusOut] = &X11Port::OnFocusOut;
        table[ConfigureNotify] = &X11Port::OnConfigure;
        table[ReparentNotify] = &X11Port::OnReparent;
        table[MapNotify] = &X11Port::OnMap;
        table[UnmapNotify] = &X11Port::OnUnmap;
        table[PropertyNotify] = &X11Port::OnProperty;
        table[ClientMessage] = &X11Port::OnClientMessage;
        table[MappingNotify] = &X11Port::OnMapping;
        table[SelectionRequest] = &X11Port::OnSelectionRequest;
        table[SelectionNotify] = &X11Port::OnSelectionNotify;
        table[SelectionClear] = &X11Port::OnSelectionClear;
        return table;
    }();
    return handlers;
}

int X11Port::Descriptor() const
{
    return fLost ? -1 : ConnectionNumber(fDisplay);
}

bool X11Port::EventsWaiting() const
{
    if (!fQueue.empty() || (fLost && !fLostReported))
        return true;
    return !fLost && XEventsQueued(fDisplay, QueuedAlready) > 0;
}

bool X11Port::NextEvent(PortEvent& event)
{
    if (fQueue.empty() && !fLost)
        ReadDisplay();
    if (fLost) {
        if (fLostReported)
            return false;
        fLostReported = true;
        fQueue.clear();
        event = PortEvent();
        event.kind = PortEventKind::DisplayLost;
        return true;
    }
    if (fQueue.empty())
        return false;
    event = std::move(fQueue.front());
    fQueue.pop_front();
    return true;
}

void X11Port::ReadDisplay()
{
    XFlush(fDisplay);
    fUnflushed = false;
    const auto& handlers = Handlers();
    while (!fLost && XPending(fDisplay) > 0) {
        XEvent event;
        XNextEvent(fDisplay, &event);
        // A move comes before whatever was read after it (a click just after a drag opens its
        // dialog over where the window now is): a run of configures is settled at its end.
        if (fPositionMayHaveChanged && event.type != ConfigureNotify &&
            event.type != ReparentNotify)
            CheckPosition();
        // Every event goes past the input method first; a dead key's press stops there.
        if (XFilterEvent(&event, None))
            continue;
        if (event.type >= 0 && event.type < LASTEvent && handlers[size_t(event.type)])
            (this->*handlers[size_t(event.type)])(event);
    }
    if (fPositionMayHaveChanged && !fLost)
        CheckPosition();
    // Answers to other clients (selection replies) should not wait for the window's next flush.
    if (fUnflushed && !fLost) {
        XFlush(fDisplay);
        fUnflushed = false;
    }
}

void X11Port::Push(PortEvent event)
{
    // A burst of motion or exposure read at once needs only its last position or its union.
    if (!fQueue.empty()) {
        PortEvent& last = fQueue.back();
        if (event.kind == PortEventKind::MouseMoved && last.kind == PortEventKind::MouseMoved
            && last.buttons == event.buttons && last.modifiers == event.modifiers) {
            last = std::move(event);
            return;
        }
        if (event.kind == PortEventKind::Exposed && last.kind == PortEventKind::Exposed) {
            last.rect = last.rect | event.rect;
            return;
        }
    }
    fQueue.push_back(std::move(event));
}

void X11Port::CheckPosition()
{
    // ConfigureNotify gives a position relative to whatever frame the manager put around the
    // window, so the screen position is asked for once per batch of them.
    fPositionMayHaveChanged = false;
    int x = 0;
    int y = 0;
    Window child;
    if (!XTranslateCoordinates(fDisplay, fWindow, fRoot, 0, 0, &x, &y, &child))
        return;
    BPoint where{float(x), float(y)};
    fWantedPosition = where;
    if (where == fReportedPosition)
        return;
    fReportedPosition = where;
    PortEvent event;
    event.kind = PortEventKind::Moved;
    event.where = ToWindow(x, y);
    Push(std::move(event));
}

BPoint X11Port::ToWindow(int x, int y) const
{
    return BPoint(std::floor(float(x) / float(fScale)), std::floor(float(y) / float(fScale)));
}

// A pointer event at (x, y) with the buttons and modifiers of an X state mask.
PortEvent X11Port::PointerEvent(PortEventKind kind, int x, int y, unsigned state,
                                int32 buttons) const
{
    PortEvent event;
    event.kind = kind;
    event.where = ToWindow(x, y);
    event.buttons = buttons;
    event.modifiers = modifiers_of(state);
    return event;
}

void X11Port::OnButtonPress(XEvent& xevent)
{
    const XButtonEvent& button = xevent.xbutton;
    // The wheel comes as presses of buttons 4 and 5 (up, down) and 6 and 7 (left, right), one a
    // step, each with a release that means nothing more.
    BPoint wheel;
    switch (button.button) {
    case 4: wheel.y = -1; break;
    case 5: wheel.y = 1; break;
    case 6: wheel.x = -1; break;
    case 7: wheel.x = 1; break;
    default: break;
    }
    if (wheel.x != 0 || wheel.y != 0) {
        PortEvent event = PointerEvent(PortEventKind::Wheel, button.x, button.y, button.state,
                                        buttons_of(button.state));
        event.wheel = wheel;
        Push(std::move(event));
        return;
    }
    int32 which = button_of(button.button);
    if (which == 0)
        return;
    bool again = button.button == fLastButton && button.time - fLastPressTime <= kDoubleClickTime
        && std::abs(button.x - fLastPressX) <= ToScreen(kDoubleClickDistance)
        && std::abs(button.y - fLastPressY) <= ToScreen(kDoubleClickDistance);
    fClicks = again ? fClicks + 1 : 1;
    fLastButton = button.button;
    fLastPressTime = button.time;
    fLastPressX = button.x;
    fLastPressY = button.y;

    PortEvent event = PointerEvent(PortEventKind::MouseDown, button.x, button.y, button.state,
                                    buttons_of(button.state) | which);
    event.clicks = fClicks;
    Push(std::move(event));
}

void X11Port::OnButtonRelease(XEvent& xevent)
{
    const XButtonEvent& button = xevent.xbutton;
    int32 which = button_of(button.button);
    if (which == 0)
        return;
    Push(PointerEvent(PortEventKind::MouseUp, button.x, button.y, button.state,
                       buttons_of(button.state) & ~which));
}

void X11Port::OnMotion(XEvent& xevent)
{
    const XMotionEvent& motion = xevent.xmotion;
    Push(PointerEvent(PortEventKind::MouseMoved, motion.x, motion.y, motion.state,
                       buttons_of(motion.state)));
}

void X11Port::OnEnter(XEvent& xevent)
{
    // The pointer can arrive without moving (a window mapped under it), and the window learns
    // of its presence only from a MouseMoved.
    const XCrossingEvent& crossing = xevent.xcrossing;
    Push(PointerEvent(PortEventKind::MouseMoved, crossing.x, crossing.y, crossing.state,
                       buttons_of(crossing.state)));
}

void X11Port::OnLeave(XEvent& xevent)
{
    if (xevent.xcrossing.detail == NotifyInferior)
        return;
    PortEvent event;
    event.kind = PortEventKind::MouseExited;
    event.modifiers = modifiers_of(xevent.xcrossing.state);
    Push(std::move(event));
}

std::string X11Port::KeyBytes(XKeyEvent& key, KeySym* symOut)
{
    char buffer[64];
    std::vector<char> large;
    char* text = buffer;
    int length = 0;
    KeySym sym = NoSymbol;
    if (fInputContext) {
        Status status = 0;
        length = Xutf8LookupString(fInputContext, &key, buffer, sizeof(buffer), &sym, &status);
        if (status == XBufferOverflow) {
            large.resize(size_t(length));
            text = large.data();
            length = Xutf8LookupString(fInputContext, &key, text, length, &sym, &status);
        }
        if (status != XLookupChars && status != XLookupBoth)
            length = 0;
        if (status != XLookupKeySym && status != XLookupBoth)
            sym = NoSymbol;
    } else {
        length = XLookupString(&key, buffer, sizeof(buffer), &sym, nullptr);
        // Without an input method the text is Latin-1; the keysym says the same in Unicode.
        std::string fromSym = keysym_text(sym);
        if (!fromSym.empty()) {
            std::copy(fromSym.begin(), fromSym.end(), buffer);
            length = int(fromSym.size());
        }
    }
    *symOut = sym;

    for (const SpecialKey& special : kSpecialKeys) {
        if (special.sym == sym)
            return std::string(1, char(special.byte));
    }
    if ((key.state & ControlMask) && key.keycode != 0) {
        // Shortcuts want the key's plain letter, not the control byte X makes of it, and the
        // first group's letter whatever layout is active.
        KeySym lower = NoSymbol;
        KeySym upper = NoSymbol;
        XConvertCase(XLookupKeysym(&key, 0), &lower, &upper);
        std::string plain = keysym_text(lower);
        if (!plain.empty())
            return plain;
    }
    if (length <= 0)
        return std::string();
    return std::string(text, size_t(length));
}

void X11Port::OnKeyPress(XEvent& xevent)
{
    XKeyEvent& key = xevent.xkey;
    KeySym sym = NoSymbol;
    std::string bytes = KeyBytes(key, &sym);
    // Modifier keys alone give no text; the modifiers travel with every other event.
    if (bytes.empty())
        return;

    PortEvent event;
    event.kind = PortEventKind::KeyDown;
    event.bytes = bytes;
    event.key = int32(key.keycode);
    event.modifiers = modifiers_of(key.state);
    if (key.keycode == 0) {
        // A letter the input method composed has no key of its own and never gets a release.
        PortEvent up = event;
        up.kind = PortEventKind::KeyUp;
        Push(std::move(event));
        Push(std::move(up));
        return;
    }
    fHeldKeys[key.keycode] = bytes;
    Push(std::move(event));
}

void X11Port::OnKeyRelease(XEvent& xevent)
{
    // Xutf8LookupString cannot be asked about releases, so a release repeats what its press
    // gave; releases whose press gave nothing (modifiers, dead keys) are dropped.
    const XKeyEvent& key = xevent.xkey;
    auto held = fHeldKeys.find(key.keycode);
    if (held == fHeldKeys.end())
        return;
    PortEvent event;
    event.kind = PortEventKind::KeyUp;
    event.bytes = std::move(held->second);
    event.key = int32(key.keycode);
    event.modifiers = modifiers_of(key.state);
    fHeldKeys.erase(held);
    Push(std::move(event));
}

void X11Port::OnExpose(XEvent& xevent)
{
    const XExposeEvent& expose = xevent.xexpose;
    PortEvent event;
    event.kind = PortEventKind::Exposed;
    // Every window pixel the area touches.
    BPoint leftTop = ToWindow(expose.x, expose.y);
    BPoint rightBottom = ToWindow(expose.x + expose.width - 1, expose.y + expose.height - 1);
    event.rect = BRect(leftTop, rightBottom);
    Push(std::move(event));
}

void X11Port::OnFocusIn(XEvent& xevent)
{
    // Focus moving for a keyboard grab (a manager's window switcher) is not the window's focus
    // changing.
    const XFocusChangeEvent& focus = xevent.xfocus;
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyInferior)
        return;
    if (fInputContext)
        XSetICFocus(fInputContext);
    if (fActive)
        return;
    fActive = true;
    PortEvent event;
    event.kind = PortEventKind::Activated;
    Push(std::move(event));
}

void X11Port::OnFocusOut(XEvent& xevent)
{
    const XFocusChangeEvent& focus = xevent.xfocus;
    if (focus.mode == NotifyGrab || focus.mode == NotifyUngrab || focus.detail == NotifyInferior)
        return;
    if (fInputContext)
        XUnsetICFocus(fInputContext);
    if (!fActive)
        return;
    fActive = false;
    PortEvent event;
    event.kind = PortEventKind::Deactivated;
    Push(std::move(event));
}

void X11Port::OnConfigure(XEvent& xevent)
{
    const XConfigureEvent& configure = xevent.xconfigure;
    // A size from before the window's own last resize request is one it has left behind.
    bool stale = configure.serial < fResizeRequest;
    if (!stale && (configure.width != fWidth || configure.height != fHeight)) {
        fWidth = configure.width;
        fHeight = configure.height;
        if (fSurface)
            cairo_xlib_surface_set_size(fSurface, fWidth, fHeight);
        // The window manager (a person dragging an edge) chose this size: the window lays
        // itself out for it.
        PortEvent event;
        event.kind = PortEventKind::Resized;
        event.size = BPoint(float((fWidth + fScale - 1) / fScale),
                            float((fHeight + fScale - 1) / fScale));
        if (!fQueue.empty() && fQueue.back().kind == PortEventKind::Resized)
            fQueue.back() = std::move(event);
        else
            Push(std::move(event));
    }
    fPositionMayHaveChanged = true;
}

void X11Port::OnReparent(XEvent&)
{
    fPositionMayHaveChanged = true;
}

void X11Port::OnMap(XEvent&)
{
    fMapped = true;
    if (!fMinimized)
        return;
    fMinimized = false;
    PortEvent event;
    event.kind = PortEventKind::Minimized;
    event.minimized = false;
    Push(std::move(event));
}

void X11Port::OnUnmap(XEvent& xevent)
{
    // Unmapped and not by Hide: the manager iconified the window (or Minimize did, with no
    // manager to ask). An event's serial is the last of our requests the server had handled
    // when it made the event; Hide is the cause if that was a Hide not yet undone by a Show.
    fMapped = false;
    unsigned long serial = xevent.xunmap.serial;
    bool byHide = fHideRequest != 0 && serial >= fHideRequest
        && !(fShowRequest > fHideRequest && serial >= fShowRequest);
    if (byHide || fMinimized)
        return;
    fMinimized = true;
    PortEvent event;
    event.kind = PortEventKind::Minimized;
    event.minimized = true;
    Push(std::move(event));
}

void X11Port::OnProperty(XEvent& xevent)
{
    // Some managers keep an iconified window mapped and only mark it hidden.
    const XPropertyEvent& property = xevent.xproperty;
    if (property.atom != fAtoms[kNetWmState] || fHidden)
        return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    bool hidden = false;
    if (XGetWindowProperty(fDisplay, fWindow, fAtoms[kNetWmState], 0, 64, False, XA_ATOM, &type,
                           &format, &count, &after, &data)
            == Success
        && data != nullptr) {
        if (format == 32) {
            const Atom* states = reinterpret_cast<const Atom*>(data);
            hidden = std::find(states, states + count, fAtoms[kNetWmStateHidden])
                != states + count;
        }
        XFree(data);
    }
    if (hidden == fMinimized || (!hidden && !fMapped))
        return;
    fMinimized = hidden;
    PortEvent event;
    event.kind = PortEventKind::Minimized;
    event.minimized = hidden;
    Push(std::move(event));
}

void X11Port::OnClientMessage(XEvent& xevent)
{
    const XClientMessageEvent& message = xevent.xclient;
    using DragHandler = void (X11Port::*)(const XClientMessageEvent&);
    const std::pair<Atom, DragHandler> dragMessages[] = {
        {fAtoms[kXdndEnter], &X11Port::OnDragEnter},
        {fAtoms[kXdndPosition], &X11Port::OnDragPosition},
        {fAtoms[kXdndLeave], &X11Port::OnDragLeave},
        {fAtoms[kXdndDrop], &X11Port::OnDragDrop},
    };
    for (const auto& [type, handler] : dragMessages) {
        if (message.message_type == type && message.format == 32) {
            (this->*handler)(message);
            return;
        }
    }
    if (message.message_type != fAtoms[kWmProtocols] || message.format != 32
        || Atom(message.data.l[0]) != fAtoms[kWmDeleteWindow])
        return;
    PortEvent event;
    event.kind = PortEventKind::CloseRequested;
    Push(std::move(event));
}

void X11Port::OnMapping(XEvent& xevent)
{
    // Xlib keeps a copy of the keyboard map; without this a changed layout gives old letters.
    XRefreshKeyboardMapping(&xevent.xmapping);
}

bool X11Port::TakeProperty(Atom property, Atom* type, std::string* bytes)
{
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    *type = None;
    if (XGetWindowProperty(fDisplay, fWindow, property, 0, long(PropertyLimit() / 4), True,
                           AnyPropertyType, type, &format, &count, &after, &data) != Success ||
        data == nullptr)
        return false;
    // Text sent in INCR pieces is not read: its property holds no text of format 8.
    bool text = format == 8;
    if (text)
        bytes->assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return text;
}

size_t X11Port::PropertyLimit() const
{
    // A property reply must fit in one request; larger text would need the INCR protocol.
    long units = XExtendedMaxRequestSize(fDisplay);
    if (units == 0)
        units = XMaxRequestSize(fDisplay);
    return size_t(units) * 4 - 1024;
}

bool X11Port::AnswerSelection(Window requestor, Atom property, Atom target,
                              const std::string& text)
{
    if (target == fAtoms[kTargets]) {
        Atom targets[] = {fAtoms[kTargets], fAtoms[kUtf8String], XA_STRING, fAtoms[kText]};
        XChangeProperty(fDisplay, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets), 4);
        return true;
    }
    if (text.size() > PropertyLimit())
        return false;
    if (target == fAtoms[kUtf8String] || target == fAtoms[kText]) {
        XChangeProperty(fDisplay, requestor, property, fAtoms[kUtf8String], 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        return true;
    }
    if (target == XA_STRING) {
        std::string latin1 = utf8_to_latin1(text);
        XChangeProperty(fDisplay, requestor, property, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(latin1.data()),
                        int(latin1.size()));
        return true;
    }
    return false;
}

void X11Port::OnSelectionRequest(XEvent& xevent)
{
    const XSelectionRequestEvent& request = xevent.xselectionrequest;
    XEvent reply = {};
    XSelectionEvent& notify = reply.xselection;
    notify.type = SelectionNotify;
    notify.display = fDisplay;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.time = request.time;
    notify.property = None;
    // Clients from before ICCCM 2 send no property and expect the target's name to be used.
    Atom property = request.property != None ? request.property : request.target;
    bool answered = fOwnsClipboard && request.selection == fAtoms[kClipboard]
        ? AnswerSelection(request.requestor, property, request.target, fClipboard)
        : fOwnsPrimary && request.selection == XA_PRIMARY
            && AnswerSelection(request.requestor, property, request.target, fPrimary);
    if (answered)
        notify.property = property;
    XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
    fUnflushed = true;
}

void X11Port::OnSelectionNotify(XEvent& xevent)
{
    const XSelectionEvent& notify = xevent.xselection;
    if (notify.selection == fAtoms[kXdndSelection]) {
        OnDragData(notify);
        return;
    }
    if ((notify.selection != fAtoms[kClipboard] && notify.selection != XA_PRIMARY)
        || fClipboardRequests == 0)
        return;
    if (notify.property == None && notify.target == fAtoms[kUtf8String]) {
        // An owner that only knows Latin-1 text refuses UTF8_STRING; ask again for STRING.
        XConvertSelection(fDisplay, notify.selection, XA_STRING, fAtoms[kClipboardProperty],
                          fWindow, CurrentTime);
        fUnflushed = true;
        return;
    }
    fClipboardRequests--;
    PortEvent event;
    event.kind = PortEventKind::ClipboardText;
    if (notify.property != None) {
        // Text sent in INCR pieces is not read; the paste then finds nothing.
        Atom type;
        std::string bytes;
        if (TakeProperty(notify.property, &type, &bytes)) {
            if (type == XA_STRING)
                event.bytes = latin1_to_utf8(reinterpret_cast<const unsigned char*>(bytes.data()),
                                             bytes.size());
            else if (type == fAtoms[kUtf8String])
                event.bytes = std::move(bytes);
        }
        fUnflushed = true;
    }
    Push(std::move(event));
}

void X11Port::OnSelectionClear(XEvent& xevent)
{
    if (xevent.xselectionclear.selection == XA_PRIMARY) {
        fOwnsPrimary = false;
        fPrimary.clear();
        return;
    }
    if (xevent.xselectionclear.selection != fAtoms[kClipboard])
        return;
    fOwnsClipboard = false;
    fClipboard.clear();
}

void X11Port::SetIdentity()
{
    // Managers and pagers show the program's icon and can tell which process a window is
    // (_NET_WM_PID, with the machine it runs on, as EWMH asks).
    long pid = long(getpid());
    XChangeProperty(fDisplay, fWindow, fAtoms[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof(host) - 1) == 0) {
        XChangeProperty(fDisplay, fWindow, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<unsigned char*>(host), int(strlen(host)));
    }

    // The icon is the application's own, from its resources: the large (32 x 32) and the
    // mini (16 x 16) B_CMAP8 icon, as width, height and ARGB pixels each. Format 32 items are
    // longs to Xlib, whatever the size of a long.
    struct Icon {
        type_code type;
        const char* name;
        long side;
    };
    const Icon icons[] = {{'ICON', "BEOS:L:STD_ICON", 32}, {'MICN', "BEOS:M:STD_ICON", 16}};
    BResources resources;
    resources.SetToApplication();
    const color_map* palette = system_colors();
    std::vector<long> data;
    for (const Icon& icon : icons) {
        size_t size = 0;
        const auto* pixels =
            static_cast<const uint8*>(resources.LoadResource(icon.type, icon.name, &size));
        if (pixels == nullptr || size != size_t(icon.side * icon.side))
            continue;
        data.push_back(icon.side);
        data.push_back(icon.side);
        for (size_t i = 0; i < size; i++) {
            if (pixels[i] == B_TRANSPARENT_MAGIC_CMAP8) {
                data.push_back(0);
                continue;
            }
            rgb_color c = palette->color_list[pixels[i]];
            data.push_back(long(0xff000000ul | (unsigned long)c.red << 16
                                | (unsigned long)c.green << 8 | c.blue));
        }
    }
    if (!data.empty())
        XChangeProperty(fDisplay, fWindow, fAtoms[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(data.data()), int(data.size()));

    // Files can be dropped on the window from other programs.
    long version = kXdndVersion;
    XChangeProperty(fDisplay, fWindow, fAtoms[kXdndAware], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
}

void X11Port::OnDragEnter(const XClientMessageEvent& message)
{
    fDrag = Drag();
    long version = (message.data.l[1] >> 24) & 0xff;
    if (version < kXdndOldestVersion)
        return;
    fDrag.source = Window(message.data.l[0]);
    fDrag.version = std::min(version, kXdndVersion);
    std::vector<Atom> types;
    if (message.data.l[1] & 1) {
        // More than three types: the source lists them all on its window.
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(fDisplay, fDrag.source, fAtoms[kXdndTypeList], 0, 1024, False,
                               XA_ATOM, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr) {
            if (format == 32) {
                const Atom* list = reinterpret_cast<const Atom*>(data);
                types.assign(list, list + count);
            }
            XFree(data);
        }
    } else {
        for (int i = 2; i < 5; i++)
            types.push_back(Atom(message.data.l[i]));
    }
    fDrag.offersUris = std::find(types.begin(), types.end(), fAtoms[kUriList]) != types.end();
}

void X11Port::OnDragPosition(const XClientMessageEvent& message)
{
    if (fDrag.source == 0 || Window(message.data.l[0]) != fDrag.source)
        return;
    int rootX = int((unsigned long)message.data.l[2] >> 16 & 0xffff);
    int rootY = int((unsigned long)message.data.l[2] & 0xffff);
    int x = 0;
    int y = 0;
    Window child;
    XTranslateCoordinates(fDisplay, fRoot, fWindow, rootX, rootY, &x, &y, &child);
    fDrag.where = ToWindow(x, y);
    fDrag.time = Time(message.data.l[3]);
    if (!fDrag.offersUris) {
        AnswerDrag(false);
        return;
    }
    if (fDrag.haveUris) {
        PushDrag(PortEventKind::DragMoved);
        return;
    }
    fDrag.positionWaiting = true;
    RequestDragData(fDrag.time);
}

void X11Port::OnDragLeave(const XClientMessageEvent& message)
{
    if (fDrag.source == 0 || Window(message.data.l[0]) != fDrag.source)
        return;
    fDrag = Drag();
    PortEvent event;
    event.kind = PortEventKind::DragExited;
    Push(std::move(event));
}

void X11Port::OnDragDrop(const XClientMessageEvent& message)
{
    if (fDrag.source == 0 || Window(message.data.l[0]) != fDrag.source)
        return;
    fDrag.time = Time(message.data.l[2]);
    fDrag.positionWaiting = false;
    if (fDrag.haveUris) {
        PushDrag(PortEventKind::Dropped);
        return;
    }
    if (!fDrag.offersUris) {
        FinishDrop(false);
        return;
    }
    fDrag.dropWaiting = true;
    RequestDragData(fDrag.time);
}

void X11Port::RequestDragData(Time time)
{
    if (fDrag.requested)
        return;
    fDrag.requested = true;
    XConvertSelection(fDisplay, fAtoms[kXdndSelection], fAtoms[kUriList], fAtoms[kDropProperty],
                      fWindow, time);
    fUnflushed = true;
}

void X11Port::OnDragData(const XSelectionEvent& notify)
{
    if (fDrag.source == 0 || !fDrag.requested || fDrag.haveUris)
        return;
    fDrag.haveUris = true;
    Atom type;
    if (notify.property != None)
        TakeProperty(notify.property, &type, &fDrag.uris);
    // A source that gave nothing gets its answer all the same: no files, refused.
    if (fDrag.dropWaiting)
        PushDrag(PortEventKind::Dropped);
    else if (fDrag.positionWaiting)
        PushDrag(PortEventKind::DragMoved);
}

void X11Port::PushDrag(PortEventKind kind)
{
    fDrag.positionWaiting = false;
    fDrag.dropWaiting = false;
    PortEvent event;
    event.kind = kind;
    event.where = fDrag.where;
    event.bytes = fDrag.uris;
    Push(std::move(event));
}

void X11Port::SendToDragSource(Atom type, long flags, long action)
{
    XEvent reply = {};
    reply.xclient.type = ClientMessage;
    reply.xclient.display = fDisplay;
    reply.xclient.window = fDrag.source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    reply.xclient.data.l[0] = long(fWindow);
    reply.xclient.data.l[1] = flags;
    if (type == fAtoms[kXdndStatus]) {
        // An empty rectangle: the source sends every position, and each gets its answer.
        reply.xclient.data.l[2] = 0;
        reply.xclient.data.l[3] = 0;
        reply.xclient.data.l[4] = action;
    } else {
        reply.xclient.data.l[2] = action;
    }
    XSendEvent(fDisplay, fDrag.source, False, NoEventMask, &reply);
    fUnflushed = true;
}

void X11Port::AnswerDrag(bool accept)
{
    if (fLost || fDrag.source == 0)
        return;
    fDrag.accepted = accept;
    SendToDragSource(fAtoms[kXdndStatus], accept ? 1 | 2 : 2,
                     accept ? long(fAtoms[kXdndActionCopy]) : long(None));
}

void X11Port::FinishDrop(bool accepted)
{
    if (fLost || fDrag.source == 0)
        return;
    // Versions before 5 carry no outcome; the source only learns that the drop is over.
    long flags = fDrag.version >= 5 && accepted ? 1 : 0;
    long action = fDrag.version >= 5 && accepted ? long(fAtoms[kXdndActionCopy]) : long(None);
    SendToDragSource(fAtoms[kXdndFinished], flags, action);
    fDrag = Drag();
}

void X11Port::Show()
{
    if (fLost)
        return;
    fHidden = false;
    fShowRequest = NextRequest(fDisplay);
    XMoveWindow(fDisplay, fWindow, int(fWantedPosition.x), int(fWantedPosition.y));
    XMapRaised(fDisplay, fWindow);
    fUnflushed = true;
}

void X11Port::Hide()
{
    if (fLost)
        return;
    // Withdrawn, not iconified: the unmap that follows is not reported as minimizing.
    fHidden = true;
    fHideRequest = NextRequest(fDisplay);
    XWithdrawWindow(fDisplay, fWindow, fScreen);
    fUnflushed = true;
}

void X11Port::Minimize(bool minimize)
{
    if (fLost)
        return;
    fHidden = false;
    fShowRequest = NextRequest(fDisplay);
    if (!minimize)
        XMapWindow(fDisplay, fWindow);
    else if (ManagerRunning())
        XIconifyWindow(fDisplay, fWindow, fScreen);
    else
        XUnmapWindow(fDisplay, fWindow); // no manager would act on an iconify request
    fUnflushed = true;
}

void X11Port::Activate()
{
    if (fLost)
        return;
    XRaiseWindow(fDisplay, fWindow);
    if (ManagerRunning()) {
        XEvent message = {};
        message.xclient.type = ClientMessage;
        message.xclient.window = fWindow;
        message.xclient.message_type = fAtoms[kNetActiveWindow];
        message.xclient.format = 32;
        message.xclient.data.l[0] = 1; // asked by an application
        message.xclient.data.l[1] = CurrentTime;
        XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &message);
    } else if (fMapped) {
        XSetInputFocus(fDisplay, fWindow, RevertToParent, CurrentTime);
    }
    fUnflushed = true;
}

void X11Port::MoveTo(BPoint screenLeftTop)
{
    if (fLost)
        return;
    fWantedPosition
        = BPoint(ToScreen(whole(screenLeftTop.x)), ToScreen(whole(screenLeftTop.y)));
    XMoveWindow(fDisplay, fWindow, int(fWantedPosition.x), int(fWantedPosition.y));
    fUnflushed = true;
}

void X11Port::ResizeTo(int32 width, int32 height)
{
    if (fLost)
        return;
    fWidth = ToScreen(std::max<int32>(1, width));
    fHeight = ToScreen(std::max<int32>(1, height));
    // A fixed window's manager would refuse a size outside its old limits.
    if (!fResizable)
        SetSizeHints();
    fResizeRequest = NextRequest(fDisplay);
    XResizeWindow(fDisplay, fWindow, unsigned(fWidth), unsigned(fHeight));
    if (fSurface)
        cairo_xlib_surface_set_size(fSurface, fWidth, fHeight);
    fUnflushed = true;
}

void X11Port::SetSizeLimits(int32 minWidth, int32 minHeight, int32 maxWidth, int32 maxHeight)
{
    fMinWidth = ToScreen(minWidth);
    fMinHeight = ToScreen(minHeight);
    fMaxWidth = ToScreen(maxWidth);
    fMaxHeight = ToScreen(maxHeight);
    if (fLost)
        return;
    SetSizeHints();
    fUnflushed = true;
}

void X11Port::SetTitle(const char* title)
{
    if (fLost)
        return;
    std::string text = title ? title : "";
    // WM_NAME for older managers: Latin-1 as ICCCM wants when the title fits in it, otherwise
    // UTF8_STRING, which every current client reads (Xlib's compound text would depend on the
    // locale and drops what it cannot hold). _NET_WM_NAME is always UTF-8.
    bool whole = false;
    std::string latin1 = utf8_to_latin1(text, &whole);
    const std::string& name = whole ? latin1 : text;
    XChangeProperty(fDisplay, fWindow, XA_WM_NAME, whole ? XA_STRING : fAtoms[kUtf8String], 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                    int(name.size()));
    XChangeProperty(fDisplay, fWindow, fAtoms[kNetWmName], fAtoms[kUtf8String], 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                    int(text.size()));
    fUnflushed = true;
}

void X11Port::SetParent(const ParentWindow& parent)
{
    if (fLost)
        return;
    // The parent's id comes from its own connection; ids are the server's, so any client may
    // name it. Managers keep a transient window above its parent and hand it the focus.
    if (parent.native != 0)
        XSetTransientForHint(fDisplay, fWindow, Window(parent.native));
    else
        XDeleteProperty(fDisplay, fWindow, XA_WM_TRANSIENT_FOR);
    fUnflushed = true;
}

void X11Port::Present(cairo_surface_t* backBuffer, const BRect& area)
{
    if (fLost || backBuffer == nullptr || !area.IsValid())
        return;
    int32 width = std::min(fWidth, cairo_image_surface_get_width(backBuffer));
    int32 height = std::min(fHeight, cairo_image_surface_get_height(backBuffer));
    // The buffer has the screen's pixels; the area is in the window's.
    int32 left = std::max<int32>(0, ToScreen(int32(std::floor(area.left))));
    int32 top = std::max<int32>(0, ToScreen(int32(std::floor(area.top))));
    int32 right = std::min<int32>(width - 1, ToScreen(int32(std::floor(area.right)) + 1) - 1);
    int32 bottom = std::min<int32>(height - 1, ToScreen(int32(std::floor(area.bottom)) + 1) - 1);
    if (right < left || bottom < top)
        return;
    fUnflushed = true;
    if (fSurface) {
        // cairo drawing on a connection that died unnoticed leaks, and destroying the surface
        // afterwards would hang; reading first finds most such deaths before cairo draws.
        XEventsQueued(fDisplay, QueuedAfterReading);
        if (fLost)
            return;
        cairo_t* cr = cairo_create(fSurface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        // The buffer's device scale would shrink it back to the window's units; the same scale
        // here puts its pixels one to one.
        double s = fScale;
        cairo_scale(cr, s, s);
        cairo_set_source_surface(cr, backBuffer, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_rectangle(cr, left / s, top / s, (right - left + 1) / s, (bottom - top + 1) / s);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_flush(fSurface);
        return;
    }
    cairo_format_t format = cairo_image_surface_get_format(backBuffer);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32)
        return;
    cairo_surface_flush(backBuffer);
    // The buffer's rows are native-endian 32-bit pixels, x r g b; the image only describes them
    // and Xlib splits the copy into as many requests as the server needs.
    XImage image = {};
    image.width = cairo_image_surface_get_width(backBuffer);
    image.height = cairo_image_surface_get_height(backBuffer);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(backBuffer));
    image.byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    image.bytes_per_line = cairo_image_surface_get_stride(backBuffer);
    image.bits_per_pixel = 32;
    image.red_mask = 0xff0000;
    image.green_mask = 0xff00;
    image.blue_mask = 0xff;
    if (image.data == nullptr || !XInitImage(&image))
        return;
    XPutImage(fDisplay, fWindow, fGC, &image, left, top, left, top, unsigned(right - left + 1),
              unsigned(bottom - top + 1));
}

void X11Port::Flush()
{
    if (fLost || !fUnflushed)
        return;
    XFlush(fDisplay);
    fUnflushed = false;
}

void X11Port::Sync()
{
    if (fLost || !fUnflushed)
        return;
    XSync(fDisplay, False);
    fUnflushed = false;
}

bool X11Port::OwnSelection(Atom selection, const std::string& text, std::string* held)
{
    *held = text;
    XSetSelectionOwner(fDisplay, selection, fWindow, CurrentTime);
    bool owns = XGetSelectionOwner(fDisplay, selection) == fWindow;
    if (!owns)
        held->clear();
    return owns;
}

void X11Port::RequestSelection(Atom selection, bool* owns, std::string* held)
{
    // Another client may have taken the selection since; its SelectionClear can still be
    // unread.
    if (*owns && XGetSelectionOwner(fDisplay, selection) != fWindow) {
        *owns = false;
        held->clear();
    }
    if (*owns) {
        PortEvent event;
        event.kind = PortEventKind::ClipboardText;
        event.bytes = *held;
        Push(std::move(event));
        return;
    }
    fClipboardRequests++;
    XConvertSelection(fDisplay, selection, fAtoms[kUtf8String], fAtoms[kClipboardProperty],
                      fWindow, CurrentTime);
    fUnflushed = true;
}

void X11Port::SetClipboard(const std::string& text)
{
    if (!fLost)
        fOwnsClipboard = OwnSelection(fAtoms[kClipboard], text, &fClipboard);
}

void X11Port::RequestClipboard()
{
    if (!fLost)
        RequestSelection(fAtoms[kClipboard], &fOwnsClipboard, &fClipboard);
}

void X11Port::SetPrimary(const std::string& text)
{
    if (!fLost)
        fOwnsPrimary = OwnSelection(XA_PRIMARY, text, &fPrimary);
}

void X11Port::RequestPrimary()
{
    if (!fLost)
        RequestSelection(XA_PRIMARY, &fOwnsPrimary, &fPrimary);
}

} // namespace

std::unique_ptr<DisplayPort> make_x11_port(const WindowSpec& spec, std::string* error)
{
    Display* display = open_display(error);
    if (display == nullptr)
        return nullptr;
    auto port = std::make_unique<X11Port>(display);
    port->Create(spec);
    return port;
}

bool x11_display_reachable(std::string* why)
{
    Display* display = open_display(why);
    if (display == nullptr)
        return false;
    XSetIOErrorExitHandler(display, ignore_io_exit, nullptr);
    XCloseDisplay(display);
    return true;
}

bool x11_screen_frame(BRect* frame)
{
    Display* display = open_display(nullptr);
    if (display == nullptr)
        return false;
    XSetIOErrorExitHandler(display, ignore_io_exit, nullptr);
    int screen = DefaultScreen(display);
    int scale = std::max(1, scale_of(display));
    *frame = BRect(0, 0, float(DisplayWidth(display, screen) / scale - 1),
                   float(DisplayHeight(display, screen) / scale - 1));
    XCloseDisplay(display);
    return true;
}

unsigned long x11_window_id(const DisplayPort& port)
{
    const auto* x11 = dynamic_cast<const X11Port*>(&port);
    return x11 ? x11->WindowId() : 0;
}

} // namespace platform
