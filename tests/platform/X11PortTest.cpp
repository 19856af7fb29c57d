// The X11 display port against a real X server: each test starts its own Xvfb, looks at the
// port's window through a connection of its own, and sends input through the XTEST extension.
#include "platform/interface/DisplayPort.h"
#include "platform/interface/InterfaceDefs.h"
#include "platform/interface/x11/X11Port.h"
#include "tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

// Xlib last: its macros (None, Bool, Status, Success) would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using namespace std::chrono_literals;
using platform::DisplayPort;
using platform::PortEvent;
using platform::PortEventKind;
using platform::WindowSpec;


// Checks the X11 port from both sides: what it does to its window is read back over a second
// connection, and what happens to the window is read as events from the port. The fixture starts a
// server, points DISPLAY at it and puts the old value back afterwards. Requests of the port need
// Flush or Sync before the server is asked about them, and the test's own need XFlush or XSync
// before the port is asked. Await gathers events in fSeen until the wanted one is last in the
// list; Drain gathers until the port is quiet. Some tests stop that server and start another with
// a different depth, or kill it to see the loss reported.
const char* kind_name(PortEventKind kind)
{
    // Indexed by the numeric value of the kind, so the order has to follow the enum and a new kind
    // needs its name here.
    static const char* const names[] = {
        "MouseDown", "MouseUp",   "MouseMoved",  "MouseExited", "KeyDown",
        "KeyUp",     "Close",     "Exposed",     "Activated",   "Deactivated",
        "Moved",     "Minimized", "ClipboardText", "DisplayLost",
    };
    return names[int(kind)];
}

// Gives failure messages the whole run of events, with the text of keys or clipboard in brackets
// where there is some.
std::string describe(const std::vector<PortEvent>& events)
{
    std::string text;
    for (const PortEvent& event : events) {
        text += kind_name(event.kind);
        if (!event.bytes.empty())
            text += "(" + event.bytes + ")";
        text += " ";
    }
    return text;
}

// Keeps the order of the events, so a test can check a sequence without tripping over an Exposed
// or another kind in between.
std::vector<PortEvent> only(const std::vector<PortEvent>& events,
                            std::initializer_list<PortEventKind> kinds)
{
    std::vector<PortEvent> kept;
    for (const PortEvent& event : events) {
        if (std::find(kinds.begin(), kinds.end(), event.kind) != kinds.end())
            kept.push_back(event);
    }
    return kept;
}

bool is(const PortEvent& event, PortEventKind kind)
{
    return event.kind == kind;
}

// The caller destroys the surface. The flush completes cairo's drawing, so the pixels can be read
// straight from the image's memory.
cairo_surface_t* filled_buffer(int width, int height, double red, double green, double blue)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// The frame includes its right and bottom edges: BRect(40, 30, 239, 179) asks for 200 by 150
// pixels.
WindowSpec spec_at(BRect frame, const char* title = "Murvatek")
{
    WindowSpec spec;
    spec.frame = frame;
    spec.title = title;
    return spec;
}

class X11Port : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!on_path("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        const char* display = std::getenv("DISPLAY");
        fHadDisplay = display != nullptr;
        // Copied into a string, because the pointer from getenv need not survive the setenv in
        // StartServer. That is also why the old value is saved before the server is started.
        if (display)
            fOldDisplay = display;
        StartServer();
    }

    void TearDown() override
    {
        StopServer(SIGTERM);
        if (fHadDisplay)
            setenv("DISPLAY", fOldDisplay.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }

    // Starts the test's own Xvfb and opens the test's own connection to it.
    void StartServer(const char* screen = "1024x768x24")
    {
        std::string error;
        ASSERT_TRUE(fServer.Start(&error, screen)) << error;
        fNumber = fServer.Number();
        fName = fServer.Name();
        // The port finds its server through this variable, so it has to be set before a port is
        // opened.
        setenv("DISPLAY", fName.c_str(), 1);
        fX = XOpenDisplay(fName.c_str());
        ASSERT_NE(fX, nullptr);
        int event, error2, major, minor;
        // Remembered so that tests which send keys or pointer input can skip themselves on a
        // server without the extension.
        fHasXTest = XTestQueryExtension(fX, &event, &error2, &major, &minor);
    }

    void StopServer(int signal)
    {
        // The test's connection is closed while the server still answers: Xlib's default reaction
        // to a broken connection is to exit the program. Clearing fX lets this be called again, as
        // the tests that restart the server do before TearDown.
        if (fX) {
            XCloseDisplay(fX);
            fX = nullptr;
        }
        fServer.Stop(signal);
    }

    std::unique_ptr<DisplayPort> Open(const WindowSpec& spec)
    {
        std::string error;
        std::unique_ptr<DisplayPort> port = platform::make_x11_port(spec, &error);
        // A failed opening is recorded here and still returned as null, so callers assert on the
        // pointer before using it.
        EXPECT_NE(port, nullptr) << error;
        return port;
    }

    // Shows the port's window and waits for its first Expose, after which it is on screen.
    void ShowAndWait(DisplayPort& port)
    {
        port.Show();
        // Without this the map request could stay in the port's output buffer, and the Expose
        // would not come.
        port.Flush();
        ASSERT_TRUE(Await(port, [](const PortEvent& e) { return is(e, PortEventKind::Exposed); }))
            << describe(fSeen);
    }

    // Reads the port's events until one is `wanted`, for at most three seconds, keeping what
    // it read in fSeen; `other`, when given, is kept answering (a clipboard owner) meanwhile.
    bool Await(DisplayPort& port, const std::function<bool(const PortEvent&)>& wanted,
               DisplayPort* other = nullptr)
    {
        auto deadline = std::chrono::steady_clock::now() + 3s;
        for (;;) {
            PortEvent event;
            // The queue is emptied before polling: Xlib may already have read events off the
            // socket, and poll would not see those.
            while (port.NextEvent(event)) {
                // Stored before it is tested, so after success fSeen.back() is the event asked
                // for. Events from earlier calls stay in the list unless the test clears it, but
                // they are not tested again.
                fSeen.push_back(event);
                if (wanted(event))
                    return true;
            }
            if (other) {
                // A clipboard owner living in the same thread can answer a request just while its
                // own events are being read.
                while (other->NextEvent(event))
                    fOtherSeen.push_back(event);
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // poll ignores a negative descriptor, which covers both a missing second port and a
            // port that has lost its display.
            pollfd fds[2] = {{port.Descriptor(), POLLIN, 0},
                             {other ? other->Descriptor() : -1, POLLIN, 0}};
            // The short timeout brings the loop back to the deadline and to the other port even
            // when nothing arrives.
            poll(fds, 2, 20);
        }
    }

    // Takes the port's events until it has been quiet for 50 ms, for checks that something did
    // not happen and to keep it answering other clients.
    void Drain(DisplayPort& port)
    {
        // Makes the server handle what the test has sent so far, so the events it causes are on
        // their way before the quiet time is measured.
        XSync(fX, False);
        for (;;) {
            PortEvent event;
            while (port.NextEvent(event))
                fSeen.push_back(event);
            pollfd fd = {port.Descriptor(), POLLIN, 0};
            // Both a timeout and an error of poll end the wait.
            if (poll(&fd, 1, 50) <= 0)
                return;
        }
    }

    Window WindowOf(const DisplayPort& port) { return Window(platform::x11_window_id(port)); }

    // False means that the atom is created when the server does not have it yet, so the result can
    // be used for sending too.
    Atom Intern(const char* name) { return XInternAtom(fX, name, False); }

    std::vector<unsigned long> Longs(Window window, const char* property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        // The length is given in units of four bytes, so up to 4096 bytes are read. A property
        // that is not there leaves the result empty.
        if (XGetWindowProperty(fX, window, Intern(property), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data)
                == Success
            && data) {
            if (format == 32) {
                // Xlib hands out 32-bit property items as C longs, which take eight bytes each on
                // a 64-bit system, so they cannot be read as an array of 32-bit numbers.
                auto* longs = reinterpret_cast<unsigned long*>(data);
                values.assign(longs, longs + count);
            }
            XFree(data);
        }
        return values;
    }

    std::string Text(Window window, const char* property)
    {
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        std::string text;
        if (XGetWindowProperty(fX, window, Intern(property), 0, 1024, False, AnyPropertyType,
                               &type, &format, &count, &after, &data)
                == Success
            && data) {
            // Other formats give an empty string, since their items are not bytes.
            if (format == 8)
                text.assign(reinterpret_cast<char*>(data), count);
            XFree(data);
        }
        return text;
    }

    // Returned as a set: neither the order nor a repetition of atoms matters to the comparisons.
    std::set<std::string> AtomNames(const std::vector<unsigned long>& atoms)
    {
        std::set<std::string> names;
        for (unsigned long atom : atoms) {
            char* name = XGetAtomName(fX, Atom(atom));
            names.insert(name ? name : "?");
            XFree(name);
        }
        return names;
    }

    BPoint ScreenPosition(Window window)
    {
        int x = 0, y = 0;
        Window child;
        // Translates the window's own origin to the root window. The x and y among the window's
        // attributes would be relative to its parent, which need not be the root.
        XTranslateCoordinates(fX, window, DefaultRootWindow(fX), 0, 0, &x, &y, &child);
        return BPoint(float(x), float(y));
    }

    // The colour of one pixel of the window as the server has it.
    unsigned long Pixel(Window window, int x, int y)
    {
        XImage* image = XGetImage(fX, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return ~0ul;
        // Drops the unused top byte, so a 24-bit pixel compares directly with 0xRRGGBB. It also
        // keeps a real pixel from ever equalling the ~0ul that stands for a failed read.
        unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return pixel;
    }

    void PressKeys(const std::vector<KeySym>& keys)
    {
        for (KeySym sym : keys)
            XTestFakeKeyEvent(fX, XKeysymToKeycode(fX, sym), True, 0);
        // Released in reverse, so the last key goes up while its modifiers are still down.
        // Control, Shift, Z is released as Z, Shift, Control.
        for (auto sym = keys.rbegin(); sym != keys.rend(); ++sym)
            XTestFakeKeyEvent(fX, XKeysymToKeycode(fX, *sym), False, 0);
        XFlush(fX);
    }

    void PointerTo(int x, int y)
    {
        // The coordinates are those of the screen; tests add the window's position to the point
        // they mean inside it.
        XTestFakeMotionEvent(fX, DefaultScreen(fX), x, y, 0);
        XFlush(fX);
    }

    // Sends one half of a click, so buttons can be held together. The delay is in milliseconds and
    // is waited out by the server before the event.
    void Click(unsigned int button, bool press, unsigned long delay = 0)
    {
        XTestFakeButtonEvent(fX, button, press, delay);
        XFlush(fX);
    }

    // Gives the port's window the keyboard and waits until it knows.
    void Focus(DisplayPort& port)
    {
        port.Activate();
        port.Flush();
        ASSERT_TRUE(Await(port, [](const PortEvent& e) { return is(e, PortEventKind::Activated); }))
            << describe(fSeen);
    }

    // The key events one press-and-release of `keys` gives, up to the release of the last.
    std::vector<PortEvent> Type(DisplayPort& port, const std::vector<KeySym>& keys)
    {
        // Cleared first, so the result holds nothing from the key before.
        fSeen.clear();
        PressKeys(keys);
        // The outcome is not checked here: after a timeout the list lacks the release, and the
        // callers' check for two events fails.
        Await(port, [](const PortEvent& e) { return is(e, PortEventKind::KeyUp); });
        return only(fSeen, {PortEventKind::KeyDown, PortEventKind::KeyUp});
    }

    Display* fX = nullptr;
    XvfbServer fServer;
    int fNumber = 0;
    std::string fName;
    bool fHasXTest = false;
    bool fHadDisplay = false;
    std::string fOldDisplay;
    // Grows over the whole test; a check that counts events clears it first or relies on having
    // read nothing relevant before.
    std::vector<PortEvent> fSeen;
    // Kept apart, so that what the clipboard owner reads does not mix with the events under test.
    std::vector<PortEvent> fOtherSeen;
};

TEST_F(X11Port, WindowHasTheFrameTitleAndNames)
{
    // The title has letters outside ASCII, so it shows whether both the UTF-8 property and the
    // older WM_NAME carry it whole.
    WindowSpec spec = spec_at(BRect(40, 30, 239, 179), "Réglages — Murvatek");
    spec.resizable = false;
    auto port = Open(spec);
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Window window = WindowOf(*port);
    ASSERT_NE(window, 0u);

    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
    EXPECT_EQ(attributes.width, 200);
    EXPECT_EQ(attributes.height, 150);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(ScreenPosition(window), BPoint(40, 30));

    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(fX, window, &hints, &supplied));
    // A window of fixed size is expressed as equal minimum and maximum, so both flags have to be
    // present for the numbers below to count.
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize), PMinSize | PMaxSize);
    EXPECT_EQ(hints.min_width, 200);
    EXPECT_EQ(hints.max_width, 200);
    EXPECT_EQ(hints.min_height, 150);
    EXPECT_EQ(hints.max_height, 150);
    EXPECT_TRUE(hints.flags & USPosition);

    EXPECT_EQ(Text(window, "_NET_WM_NAME"), "Réglages — Murvatek");
    XTextProperty name;
    ASSERT_TRUE(XGetWMName(fX, window, &name));
    char** list = nullptr;
    int count = 0;
    // A negative result is an error; a positive one would count characters that could not be
    // converted, which the comparison below would catch.
    ASSERT_GE(Xutf8TextPropertyToTextList(fX, &name, &list, &count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_STREQ(list[0], "Réglages — Murvatek");
    XFreeStringList(list);
    XFree(name.value);

    XClassHint classHint;
    ASSERT_TRUE(XGetClassHint(fX, window, &classHint));
    EXPECT_STREQ(classHint.res_name, "murvatek");
    EXPECT_STREQ(classHint.res_class, "Murvatek");
    XFree(classHint.res_name);
    XFree(classHint.res_class);

    EXPECT_EQ(AtomNames(Longs(window, "WM_PROTOCOLS")), std::set<std::string>{"WM_DELETE_WINDOW"});

    port->SetTitle("Anderer Titel");
    // Sync waits until the server has handled the change. With a mere flush, the other connection
    // could still read the old title.
    port->Sync();
    EXPECT_EQ(Text(window, "_NET_WM_NAME"), "Anderer Titel");
    EXPECT_EQ(Text(window, "WM_NAME"), "Anderer Titel");
}

TEST_F(X11Port, WindowManagerHintsFollowTheSpec)
{
    // Motif function bits: resize 2, move 4, minimize 8, maximize 16, close 32. Decoration
    // bits: border 2, resize handles 4, title 8, menu 16, minimize 32, maximize 64.
    struct Case {
        const char* name;
        // Alters a default specification, so a case spells out just what differs from a document
        // window.
        std::function<void(WindowSpec&)> change;
        unsigned long functions;
        unsigned long decorations;
        std::set<std::string> states;
        const char* type;
        bool fixedSize;
    };
    // The document window has everything: 2 + 4 + 8 + 16 + 32 = 62 functions and 2 + 4 + 8 + 16 +
    // 32 + 64 = 126 decorations.
    const Case cases[] = {
        {"document", [](WindowSpec&) {}, 62, 126, {}, "_NET_WM_WINDOW_TYPE_NORMAL", false},
        {"fixed, not zoomable",
         [](WindowSpec& s) {
             // Losing resize (2) and maximize (16) turns 62 into 44; losing the handles (4) and
             // the maximize button (64) turns 126 into 58. The next case expects the same numbers
             // although zoomable stays set.
             s.resizable = false;
             s.zoomable = false;
         },
         44, 58, {}, "_NET_WM_WINDOW_TYPE_NORMAL", true},
        {"fixed but zoomable: nothing to zoom to",
         [](WindowSpec& s) { s.resizable = false; }, 44, 58, {}, "_NET_WM_WINDOW_TYPE_NORMAL",
         true},
        {"modal",
         [](WindowSpec& s) {
             // Without minimizing as well, move and close remain, 4 + 32 = 36, and border, title
             // and menu, 2 + 8 + 16 = 26.
             s.modal = true;
             s.resizable = false;
             s.minimizable = false;
         },
         36, 26, {"_NET_WM_STATE_MODAL"}, "_NET_WM_WINDOW_TYPE_DIALOG", true},
        {"floating", [](WindowSpec& s) { s.floating = true; }, 62, 126, {"_NET_WM_STATE_ABOVE"},
         "_NET_WM_WINDOW_TYPE_NORMAL", false},
        {"no border",
         [](WindowSpec& s) {
             // Just the decorations disappear here; the functions stay at 62, so the window may
             // still be moved or resized by other means.
             s.bordered = false;
             s.titled = false;
         },
         62, 0, {}, "_NET_WM_WINDOW_TYPE_NORMAL", false},
        {"bordered, untitled, fixed, fixed in place, not closable",
         [](WindowSpec& s) {
             // No function is left, and of the decorations the border alone, which is 2.
             s.titled = false;
             s.resizable = false;
             s.movable = false;
             s.closable = false;
             s.minimizable = false;
         },
         0, 2, {}, "_NET_WM_WINDOW_TYPE_NORMAL", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowSpec spec = spec_at(BRect(0, 0, 99, 59));
        c.change(spec);
        auto port = Open(spec);
        ASSERT_TRUE(port);
        // The window is not shown: the properties can be read once the server has processed its
        // creation.
        port->Sync();
        Window window = WindowOf(*port);

        std::vector<unsigned long> motif = Longs(window, "_MOTIF_WM_HINTS");
        // The property is five items long: flags, functions, decorations, input mode and status.
        ASSERT_EQ(motif.size(), 5u);
        EXPECT_EQ(motif[0], 3u); // functions and decorations both given
        EXPECT_EQ(motif[1], c.functions);
        EXPECT_EQ(motif[2], c.decorations);
        EXPECT_EQ(AtomNames(Longs(window, "_NET_WM_STATE")), c.states);
        EXPECT_EQ(AtomNames(Longs(window, "_NET_WM_WINDOW_TYPE")),
                  std::set<std::string>{c.type});

        XSizeHints hints;
        long supplied;
        ASSERT_TRUE(XGetWMNormalHints(fX, window, &hints, &supplied));
        // The maximum size alone tells a fixed window from a resizable one here; its numbers are
        // checked just when it is expected.
        EXPECT_EQ(bool(hints.flags & PMaxSize), c.fixedSize);
        if (c.fixedSize) {
            EXPECT_EQ(hints.min_width, 100);
            EXPECT_EQ(hints.max_width, 100);
            EXPECT_EQ(hints.min_height, 60);
            EXPECT_EQ(hints.max_height, 60);
        }
    }
}

TEST_F(X11Port, DialogNamesTheWindowItBelongsToAsTransientFor)
{
    auto owner = Open(spec_at(BRect(100, 100, 399, 299), "Owner"));
    ASSERT_TRUE(owner);
    ShowAndWait(*owner);
    ASSERT_EQ(owner->NativeId(), platform::x11_window_id(*owner));
    auto transient_for = [&](DisplayPort& port) {
        ::Window parent = 0;
        // A window without the hint makes the call fail, which is turned into 0 so that "belongs
        // to no one" can be compared like an id.
        if (!XGetTransientForHint(fX, WindowOf(port), &parent))
            return ::Window(0);
        return parent;
    };

    WindowSpec spec = spec_at(BRect(150, 150, 249, 209), "Dialog");
    spec.modal = true;
    // The parent is given by its native id, so the dialog needs no access to the owner's port
    // object.
    spec.parent.native = owner->NativeId();
    auto dialog = Open(spec);
    ASSERT_TRUE(dialog);
    dialog->Sync();
    EXPECT_EQ(transient_for(*dialog), WindowOf(*owner));
    EXPECT_EQ(AtomNames(Longs(WindowOf(*dialog), "_NET_WM_WINDOW_TYPE")),
              std::set<std::string>{"_NET_WM_WINDOW_TYPE_DIALOG"});
    EXPECT_EQ(AtomNames(Longs(WindowOf(*dialog), "_NET_WM_STATE")),
              std::set<std::string>{"_NET_WM_STATE_MODAL"});

    // Belonging to no window, then to one again.
    dialog->SetParent(platform::ParentWindow{});
    // Waits for the server, as the hint is read over the test's own connection right after.
    dialog->Sync();
    EXPECT_EQ(transient_for(*dialog), 0u);
    dialog->SetParent(platform::ParentWindow{nullptr, owner->NativeId()});
    dialog->Sync();
    EXPECT_EQ(transient_for(*dialog), WindowOf(*owner));

    // A window for no one names no one.
    auto plain = Open(spec_at(BRect(0, 0, 49, 49)));
    ASSERT_TRUE(plain);
    plain->Sync();
    EXPECT_EQ(transient_for(*plain), 0u);
}

TEST_F(X11Port, ScreenFrameIsTheDisplaysSize)
{
    BRect frame;
    ASSERT_TRUE(platform::x11_screen_frame(&frame));
    // The default server has 1024 by 768 pixels, and the frame's right and bottom are the last
    // pixel, hence one less.
    EXPECT_EQ(frame, BRect(0, 0, 1023, 767));
}

TEST_F(X11Port, PresentCopiesExactlyTheAreaOfTheBackBuffer)
{
    auto port = Open(spec_at(BRect(40, 30, 239, 179)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    // The last event read is the Expose that ended ShowAndWait, and it has to cover the whole
    // content.
    EXPECT_EQ(fSeen.back().rect, BRect(0, 0, 199, 149));
    Window window = WindowOf(*port);

    // Dividing by 255 makes cairo's fractions land on exact byte values, so the pixels can be
    // compared without a tolerance.
    cairo_surface_t* blue = filled_buffer(200, 150, 0x20 / 255.0, 0x40 / 255.0, 0x60 / 255.0);
    port->Present(blue, BRect(0, 0, 199, 149));
    port->Sync();
    EXPECT_EQ(Pixel(window, 0, 0), 0x204060u);
    // The far corner catches a copy that is one row or column short.
    EXPECT_EQ(Pixel(window, 199, 149), 0x204060u);
    EXPECT_EQ(Pixel(window, 100, 75), 0x204060u);

    cairo_surface_t* red = filled_buffer(200, 150, 0xc0 / 255.0, 0x10 / 255.0, 0x80 / 255.0);
    // Both edges belong to the area, so 20 by 20 pixels change. The second buffer is red all over,
    // which makes any pixel copied beyond the area visible.
    port->Present(red, BRect(10, 20, 29, 39));
    port->Sync();
    struct Probe {
        int x, y;
        unsigned long pixel;
    };
    // Two opposite corners and the middle must be red. One pixel beyond the left, right, bottom
    // and top edge, and a point far away, must still be blue.
    const Probe probes[] = {
        {10, 20, 0xc01080}, {29, 39, 0xc01080}, {20, 30, 0xc01080}, {9, 20, 0x204060},
        {30, 39, 0x204060}, {29, 40, 0x204060}, {10, 19, 0x204060}, {100, 75, 0x204060},
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(Pixel(window, probe.x, probe.y), probe.pixel) << probe.x << "," << probe.y;

    // An area reaching past the window is cut to it, not refused.
    port->Present(red, BRect(150, 100, 400, 300));
    port->Sync();
    EXPECT_EQ(Pixel(window, 199, 149), 0xc01080u);
    // The area starts at x = 150, so the column before it keeps the old colour while the corner
    // inside the window has changed.
    EXPECT_EQ(Pixel(window, 149, 149), 0x204060u);

    cairo_surface_destroy(blue);
    cairo_surface_destroy(red);
}

TEST_F(X11Port, PresentConvertsForAScreenOfAnotherDepth)
{
    // A 16-bit screen keeps its pixels unlike the back buffer; they must be converted.
    StopServer(SIGTERM);
    // The fixture has already started a 24-bit server, which is stopped first and replaced by one
    // with the depth needed here.
    StartServer("1024x768x16");
    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Window window = WindowOf(*port);
    cairo_surface_t* red = filled_buffer(100, 70, 1, 0, 0);
    port->Present(red, BRect(0, 0, 99, 69));
    port->Sync();
    // Sixteen bits hold five for red, six for green and five for blue. Full red is 31 shifted up
    // by 11, which is 0xf800.
    EXPECT_EQ(Pixel(window, 0, 0), 0xf800u);
    EXPECT_EQ(Pixel(window, 99, 69), 0xf800u);
    cairo_surface_destroy(red);
}

TEST_F(X11Port, ResizeToChangesTheWindowTheLimitsAndWhatPresentReaches)
{
    WindowSpec spec = spec_at(BRect(10, 10, 109, 89));
    spec.resizable = false;
    auto port = Open(spec);
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Window window = WindowOf(*port);

    // Takes a width and a height in pixels, not the distance between edges as a BRect would give.
    port->ResizeTo(300, 120);
    port->Sync();
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
    EXPECT_EQ(attributes.width, 300);
    EXPECT_EQ(attributes.height, 120);
    XSizeHints hints;
    long supplied;
    ASSERT_TRUE(XGetWMNormalHints(fX, window, &hints, &supplied));
    // The window is of fixed size, so the limits must move along with it; the old ones of 100 by
    // 80 would contradict the new size.
    EXPECT_EQ(hints.min_width, 300);
    EXPECT_EQ(hints.max_width, 300);
    EXPECT_EQ(hints.min_height, 120);
    EXPECT_EQ(hints.max_height, 120);

    cairo_surface_t* green = filled_buffer(300, 120, 0, 1, 0);
    port->Present(green, BRect(0, 0, 299, 119));
    port->Sync();
    // This pixel lies outside the original 100 by 80, so it turns green only if the port presents
    // to the new size.
    EXPECT_EQ(Pixel(window, 299, 119), 0x00ff00u);
    EXPECT_EQ(Pixel(window, 250, 100), 0x00ff00u);
    cairo_surface_destroy(green);
}

TEST_F(X11Port, MoveToIsReportedAsMoved)
{
    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    port->MoveTo(BPoint(300, 200));
    port->Flush();
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::Moved); }))
        << describe(fSeen);
    // Await stopped at the Moved event, so it is the last in the list.
    EXPECT_EQ(fSeen.back().where, BPoint(300, 200));
    EXPECT_EQ(ScreenPosition(WindowOf(*port)), BPoint(300, 200));

    // Shown again after hiding, the window comes back where it was, and says nothing more.
    port->Hide();
    port->Show();
    port->Sync();
    // Nothing was read from the port since Hide, so this forgets just the earlier move; a new
    // report would still be found by Drain.
    fSeen.clear();
    Drain(*port);
    EXPECT_TRUE(only(fSeen, {PortEventKind::Moved}).empty()) << describe(fSeen);
    EXPECT_EQ(ScreenPosition(WindowOf(*port)), BPoint(300, 200));
}

TEST_F(X11Port, AMoveIsReportedBeforeTheClickThatCameAfterIt)
{
    if (!fHasXTest)
        GTEST_SKIP() << "the server has no XTEST";
    auto port = Open(spec_at(BRect(40, 30, 239, 179)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    fSeen.clear();
    // Moved by someone else (as a person's drag through a window manager), then clicked at
    // once: the port reads both in one go, and whoever acts on the click must already know
    // where the window is.
    XMoveWindow(fX, WindowOf(*port), 300, 200);
    // The server has moved the window before the pointer is sent to a point inside its new frame;
    // otherwise the click could land beside it.
    XSync(fX, False);
    PointerTo(300 + 25, 200 + 35);
    Click(1, true);
    Click(1, false);
    XSync(fX, False);
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::MouseUp); }))
        << describe(fSeen);
    std::vector<PortEvent> seen =
        only(fSeen, {PortEventKind::Moved, PortEventKind::MouseDown, PortEventKind::MouseUp});
    // Exactly three also means that the move is reported once and not repeated after the click.
    ASSERT_EQ(seen.size(), 3u) << describe(fSeen);
    EXPECT_EQ(seen[0].kind, PortEventKind::Moved) << describe(fSeen);
    EXPECT_EQ(seen[0].where, BPoint(300, 200));
    EXPECT_EQ(seen[1].kind, PortEventKind::MouseDown);
    // The click at (325, 235) on the screen, less the new position (300, 200). The old position
    // would have given (285, 205).
    EXPECT_EQ(seen[1].where, BPoint(25, 35));
}

TEST_F(X11Port, HideWithdrawsButMinimizeIsReported)
{
    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Window window = WindowOf(*port);
    XWindowAttributes attributes;

    port->Hide();
    port->Sync();
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);
    ShowAndWait(*port);
    // ShowAndWait has read the events of the hiding up to the new Expose, so a wrong report of
    // minimizing would be in the list by now.
    EXPECT_TRUE(only(fSeen, {PortEventKind::Minimized}).empty()) << describe(fSeen);

    port->Minimize(true);
    port->Flush();
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::Minimized); }))
        << describe(fSeen);
    EXPECT_TRUE(fSeen.back().minimized);
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsUnmapped);

    port->Minimize(false);
    port->Flush();
    // The earlier Minimized event is still in fSeen, but Await looks just at newly read ones, so
    // this waits for the restoring.
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::Minimized); }))
        << describe(fSeen);
    EXPECT_FALSE(fSeen.back().minimized);
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
    EXPECT_EQ(attributes.map_state, IsViewable);
}

TEST_F(X11Port, ActivateTakesTheFocusAndLosingItIsReported)
{
    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Focus(*port);
    // Takes the focus from every window over the test's connection, so the port learns of it from
    // the server and not through a call of its own.
    XSetInputFocus(fX, None, RevertToNone, CurrentTime);
    XFlush(fX);
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::Deactivated); }))
        << describe(fSeen);
}

TEST_F(X11Port, KeysGiveTheirBytesOnPressAndTheSameOnRelease)
{
    if (!fHasXTest)
        GTEST_SKIP() << "the server has no XTEST";
    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Focus(*port);

    // Control on the keyboard is reported as the command key and as control, so both bits are
    // expected together.
    const uint32 ctrl = B_COMMAND_KEY | B_CONTROL_KEY;
    struct Case {
        std::vector<KeySym> keys; // modifiers first, the key last
        std::string bytes;
        uint32 modifiers;
    };
    // Keys without a character give a single control byte, such as 0x1c for the left arrow.
    // Control does not change the bytes: with C it gives "c" and not 0x03, and with Shift and Z a
    // small "z", so shortcuts can be matched by letter.
    const Case cases[] = {
        {{XK_a}, "a", 0},
        {{XK_Shift_L, XK_a}, "A", B_SHIFT_KEY},
        {{XK_Return}, "\n", 0},
        {{XK_KP_Enter}, "\n", 0},
        {{XK_Tab}, "\t", 0},
        {{XK_Shift_L, XK_Tab}, "\t", B_SHIFT_KEY},
        {{XK_BackSpace}, "\x08", 0},
        {{XK_Delete}, "\x7f", 0},
        {{XK_Escape}, "\x1b", 0},
        {{XK_Left}, "\x1c", 0},
        {{XK_Down}, "\x1f", 0},
        {{XK_Home}, "\x01", 0},
        {{XK_End}, "\x04", 0},
        {{XK_Page_Up}, "\x0b", 0},
        {{XK_Page_Down}, "\x0c", 0},
        {{XK_Insert}, "\x05", 0},
        {{XK_F5}, "\x10", 0},
        {{XK_Control_L, XK_c}, "c", ctrl},
        {{XK_Control_L, XK_Shift_L, XK_z}, "z", ctrl | B_SHIFT_KEY},
        {{XK_Control_L, XK_Left}, "\x1c", ctrl},
        {{XK_Alt_L, XK_x}, "x", B_OPTION_KEY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        std::vector<PortEvent> keys = Type(*port, c.keys);
        // One press and one release: the modifiers pressed along with the key give no key events
        // of their own before it.
        ASSERT_EQ(keys.size(), 2u) << describe(keys);
        // The key code is that of the last key in the list, whatever modifiers came before.
        int32 code = XKeysymToKeycode(fX, c.keys.back());
        EXPECT_EQ(keys[0].kind, PortEventKind::KeyDown);
        EXPECT_EQ(keys[1].kind, PortEventKind::KeyUp);
        for (const PortEvent& key : keys) {
            EXPECT_EQ(key.bytes, c.bytes);
            EXPECT_EQ(key.key, code);
        }
        // Checked on the press alone; the bytes and the code are checked on the release too.
        EXPECT_EQ(keys[0].modifiers, c.modifiers);
    }
}

TEST_F(X11Port, DeadKeyAndLetterGiveTheComposedLetter)
{
    if (!fHasXTest)
        GTEST_SKIP() << "the server has no XTEST";
    // The US keymap has no dead keys: put them on key codes nothing uses.
    int low, high;
    XDisplayKeycodes(fX, &low, &high);
    int perCode = 0;
    // The table has perCode symbols for each code, starting at `low`. With low 8 and perCode 7,
    // the symbols of code 10 are entries 14 to 20.
    KeySym* map = XGetKeyboardMapping(fX, KeyCode(low), high - low + 1, &perCode);
    std::vector<KeySym> dead = {XK_dead_acute, XK_dead_diaeresis};
    std::vector<KeyCode> deadCodes;
    // Searches from the top down and stops once there is a code for each dead key.
    for (int code = high; code >= low && deadCodes.size() < dead.size(); code--) {
        bool unused = true;
        for (int i = 0; i < perCode; i++)
            unused = unused && map[(code - low) * perCode + i] == NoSymbol;
        if (unused) {
            // deadCodes.size() is both the number placed so far and the index of the next symbol,
            // so the codes end up in the order of `dead`.
            XChangeKeyboardMapping(fX, code, 1, &dead[deadCodes.size()], 1);
            deadCodes.push_back(KeyCode(code));
        }
    }
    XFree(map);
    ASSERT_EQ(deadCodes.size(), dead.size());
    // The new mapping has to be in force before the port connects, so that it starts out with the
    // dead keys.
    XSync(fX, False);

    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    Focus(*port);

    struct Case {
        KeyCode dead;
        std::vector<KeySym> letter;
        std::string composed;
    };
    const Case cases[] = {
        {deadCodes[0], {XK_e}, "é"},
        {deadCodes[1], {XK_Shift_L, XK_u}, "Ü"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.composed);
        // The dead key's events are still unread when Type clears fSeen. Were they reported as
        // keys of their own, they would turn up in its result and fail the checks.
        XTestFakeKeyEvent(fX, c.dead, True, 0);
        XTestFakeKeyEvent(fX, c.dead, False, 0);
        std::vector<PortEvent> keys = Type(*port, c.letter);
        ASSERT_EQ(keys.size(), 2u) << describe(keys);
        EXPECT_EQ(keys[0].kind, PortEventKind::KeyDown);
        EXPECT_EQ(keys[1].kind, PortEventKind::KeyUp);
        for (const PortEvent& key : keys) {
            EXPECT_EQ(key.bytes, c.composed);
            // A composed letter does not come from a single key, so it carries 0 in place of a key
            // code, on the press and on the release.
            EXPECT_EQ(key.key, 0);
        }
    }
    // Nothing of the sequences is left over for the next key.
    std::vector<PortEvent> keys = Type(*port, {XK_a});
    ASSERT_EQ(keys.size(), 2u) << describe(keys);
    EXPECT_EQ(keys[0].bytes, "a");
    EXPECT_EQ(keys[1].bytes, "a");
}

TEST_F(X11Port, ClicksReportContentPositionButtonsAndDoubleClicks)
{
    if (!fHasXTest)
        GTEST_SKIP() << "the server has no XTEST";
    auto port = Open(spec_at(BRect(40, 30, 239, 179)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    auto mouseUp = [](const PortEvent& e) { return is(e, PortEventKind::MouseUp); };

    // The window's content starts at (40, 30), so this is point (25, 35) inside it.
    PointerTo(40 + 25, 30 + 35);
    Click(1, true);
    Click(1, false);
    ASSERT_TRUE(Await(*port, mouseUp)) << describe(fSeen);
    std::vector<PortEvent> clicks = only(fSeen, {PortEventKind::MouseDown, PortEventKind::MouseUp});
    ASSERT_EQ(clicks.size(), 2u) << describe(fSeen);
    EXPECT_EQ(clicks[0].where, BPoint(25, 35));
    EXPECT_EQ(clicks[0].buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(clicks[0].clicks, 1);
    EXPECT_EQ(clicks[1].where, BPoint(25, 35));
    // The buttons are those still down after the event, so releasing the sole button gives 0.
    EXPECT_EQ(clicks[1].buttons, 0);

    // The same button again, near and soon: a double click; far or late: a new single click.
    struct Press {
        int dx, dy;
        unsigned long delay;
        int32 clicks;
    };
    // Counted from the click at (65, 65): (67, 62) at once is a double click; (79, 62) is too far
    // and starts anew; the same place 450 ms later is too late; again at once makes it a double
    // click.
    const Press presses[] = {{2, -3, 0, 2}, {12, 0, 0, 1}, {0, 0, 450, 1}, {0, 0, 0, 2}};
    int x = 65, y = 65;
    for (const Press& press : presses) {
        x += press.dx;
        y += press.dy;
        PointerTo(x, y);
        Click(1, true, press.delay);
        Click(1, false);
        // Cleared after sending but before reading, so the list will hold just this click.
        fSeen.clear();
        ASSERT_TRUE(Await(*port, mouseUp)) << describe(fSeen);
        clicks = only(fSeen, {PortEventKind::MouseDown});
        ASSERT_EQ(clicks.size(), 1u) << describe(fSeen);
        EXPECT_EQ(clicks[0].clicks, press.clicks) << x << "," << y << " after " << press.delay;
    }

    // X numbers the right button 3 and the middle one 2; the wheel (4, 5) is no button.
    struct Button {
        unsigned int x;
        int32 buttons;
    };
    for (const Button& b : {Button{3, B_SECONDARY_MOUSE_BUTTON}, Button{2, B_TERTIARY_MOUSE_BUTTON}}) {
        // The wheel is turned before the button is pressed; if it were taken for a button, the
        // count of two events below would not hold.
        Click(4, true);
        Click(4, false);
        Click(b.x, true);
        Click(b.x, false);
        fSeen.clear();
        ASSERT_TRUE(Await(*port, mouseUp)) << describe(fSeen);
        clicks = only(fSeen, {PortEventKind::MouseDown, PortEventKind::MouseUp});
        ASSERT_EQ(clicks.size(), 2u) << describe(fSeen);
        EXPECT_EQ(clicks[0].buttons, b.buttons);
        EXPECT_EQ(clicks[1].buttons, 0);
    }

    // Buttons held together: each event tells all the buttons down after it.
    fSeen.clear();
    Click(1, true);
    Click(3, true);
    Click(1, false);
    Click(3, false);
    // Waits for the release that leaves nothing down. The first release still has the right button
    // held, and stopping there would miss the last event.
    ASSERT_TRUE(Await(*port, [&](const PortEvent& e) {
        return is(e, PortEventKind::MouseUp) && e.buttons == 0;
    })) << describe(fSeen);
    clicks = only(fSeen, {PortEventKind::MouseDown, PortEventKind::MouseUp});
    ASSERT_EQ(clicks.size(), 4u) << describe(fSeen);
    EXPECT_EQ(clicks[0].buttons, B_PRIMARY_MOUSE_BUTTON);
    EXPECT_EQ(clicks[1].buttons, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(clicks[2].buttons, B_SECONDARY_MOUSE_BUTTON);
    EXPECT_EQ(clicks[3].buttons, 0);
}

TEST_F(X11Port, MotionIsReportedInContentCoordinatesAndLeavingToo)
{
    if (!fHasXTest)
        GTEST_SKIP() << "the server has no XTEST";
    auto port = Open(spec_at(BRect(40, 30, 239, 179)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);

    // Twenty moves the server has made before the window reads any are read as far fewer
    // events.
    for (int i = 1; i <= 20; i++)
        XTestFakeMotionEvent(fX, DefaultScreen(fX), 50 + i, 40 + i, 0);
    XSync(fX, False);
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) {
        // The last of the moves goes to (70, 60) on the screen, which is (30, 30) in the content;
        // it must survive however many before it are merged.
        return is(e, PortEventKind::MouseMoved) && e.where == BPoint(30, 30);
    })) << describe(fSeen);
    EXPECT_LT(only(fSeen, {PortEventKind::MouseMoved}).size(), 20u);

    // Far outside the window, whose right and bottom edges are at 239 and 179.
    PointerTo(500, 500);
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::MouseExited); }))
        << describe(fSeen);
}

TEST_F(X11Port, DeleteWindowMessageAsksToClose)
{
    auto port = Open(spec_at(BRect(40, 30, 139, 99)));
    ASSERT_TRUE(port);
    ShowAndWait(*port);
    // Sent by hand in the form a window manager uses when the close button is pressed.
    XEvent message = {};
    message.xclient.type = ClientMessage;
    message.xclient.window = WindowOf(*port);
    message.xclient.message_type = Intern("WM_PROTOCOLS");
    message.xclient.format = 32;
    message.xclient.data.l[0] = long(Intern("WM_DELETE_WINDOW"));
    message.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, which is the port.
    XSendEvent(fX, WindowOf(*port), False, NoEventMask, &message);
    XFlush(fX);
    ASSERT_TRUE(Await(*port, [](const PortEvent& e) { return is(e, PortEventKind::CloseRequested); }))
        << describe(fSeen);
}

TEST_F(X11Port, ClipboardTravelsBetweenWindows)
{
    auto first = Open(spec_at(BRect(0, 0, 99, 99)));
    auto second = Open(spec_at(BRect(200, 0, 299, 99)));
    ASSERT_TRUE(first && second);
    auto clipboard = [](const PortEvent& e) { return is(e, PortEventKind::ClipboardText); };

    const std::string text = "Grüße, ✓ — copied";
    first->SetClipboard(text);
    second->RequestClipboard();
    second->Flush();
    // The second window's request is answered by the first, so the first has to read its events
    // during the wait.
    ASSERT_TRUE(Await(*second, clipboard, first.get())) << describe(fSeen);
    EXPECT_EQ(fSeen.back().bytes, text);

    // The owner answers itself without asking the server.
    first->RequestClipboard();
    ASSERT_TRUE(Await(*first, clipboard)) << describe(fSeen);
    EXPECT_EQ(fSeen.back().bytes, text);

    // Copying elsewhere takes the clipboard away from the first window.
    second->SetClipboard("second");
    first->RequestClipboard();
    // Now the other window owns the clipboard, so the request has to go out to the server and the
    // roles in Await are swapped.
    first->Flush();
    ASSERT_TRUE(Await(*first, clipboard, second.get())) << describe(fSeen);
    EXPECT_EQ(fSeen.back().bytes, "second");
}

TEST_F(X11Port, ClipboardAnswersOtherClientsInTheirFormats)
{
    auto port = Open(spec_at(BRect(0, 0, 99, 99)));
    ASSERT_TRUE(port);
    port->SetClipboard("Grüße ✓");
    port->Flush();
    // The window is never shown; it serves as the address for the answer and holds the property
    // the text is put in.
    Window requestor = XCreateSimpleWindow(fX, DefaultRootWindow(fX), 0, 0, 1, 1, 0, 0, 0);
    Atom property = Intern("TEST_PASTE");

    struct Case {
        const char* target;
        const char* type; // nullptr: refused
        std::string bytes;
    };
    // STRING is Latin-1: ü and ß become the bytes 0xfc and 0xdf, and the tick, which has no place
    // there, a question mark. The literal is split before "e" because it would otherwise be read
    // as another digit of \xdf.
    const Case cases[] = {
        {"UTF8_STRING", "UTF8_STRING", "Grüße ✓"},
        {"TEXT", "UTF8_STRING", "Grüße ✓"},
        {"STRING", "STRING", "Gr\xfc\xdf" "e ?"},
        {"image/png", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        XConvertSelection(fX, Intern("CLIPBOARD"), Intern(c.target), property, requestor,
                          CurrentTime);
        XFlush(fX);
        XEvent event = {};
        auto deadline = std::chrono::steady_clock::now() + 3s;
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < deadline) {
            // The port lives in this thread, so it answers the request just when its events are
            // read here.
            Drain(*port);
            answered = XCheckTypedWindowEvent(fX, requestor, SelectionNotify, &event);
        }
        ASSERT_TRUE(answered);
        if (c.type == nullptr) {
            // An owner refuses a format by answering with no property, so silence is not accepted
            // as a refusal.
            EXPECT_EQ(event.xselection.property, Atom(None));
            continue;
        }
        ASSERT_EQ(event.xselection.property, property);
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // True deletes the property once it is read, so the next case cannot pass on the text left
        // by this one.
        ASSERT_EQ(XGetWindowProperty(fX, requestor, property, 0, 1024, True, AnyPropertyType,
                                     &type, &format, &count, &after, &data),
                  Success);
        char* typeName = XGetAtomName(fX, type);
        EXPECT_STREQ(typeName, c.type);
        XFree(typeName);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), count), c.bytes);
        XFree(data);
    }

    XConvertSelection(fX, Intern("CLIPBOARD"), Intern("TARGETS"), property, requestor,
                      CurrentTime);
    XEvent event;
    auto deadline = std::chrono::steady_clock::now() + 3s;
    bool answered = false;
    while (!answered && std::chrono::steady_clock::now() < deadline) {
        Drain(*port);
        answered = XCheckTypedWindowEvent(fX, requestor, SelectionNotify, &event);
    }
    ASSERT_TRUE(answered);
    // The answer to TARGETS is a list of atoms in 32-bit format, which is what Longs reads.
    std::set<std::string> targets = AtomNames(Longs(requestor, "TEST_PASTE"));
    EXPECT_EQ(targets, (std::set<std::string>{"TARGETS", "UTF8_STRING", "STRING", "TEXT"}));
}

TEST_F(X11Port, ClipboardFromALatin1OwnerOrFromNobody)
{
    auto port = Open(spec_at(BRect(0, 0, 99, 99)));
    ASSERT_TRUE(port);
    auto clipboard = [](const PortEvent& e) { return is(e, PortEventKind::ClipboardText); };

    port->RequestClipboard();
    port->Flush();
    ASSERT_TRUE(Await(*port, clipboard)) << describe(fSeen);
    // With no owner there is still an answer, an empty one, so whoever asked is not left waiting.
    EXPECT_EQ(fSeen.back().bytes, "");

    // An owner of the old kind: STRING only.
    Window owner = XCreateSimpleWindow(fX, DefaultRootWindow(fX), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(fX, Intern("CLIPBOARD"), owner, CurrentTime);
    // The port asks over another connection, so the server must know the owner before the request
    // goes out.
    XSync(fX, False);
    port->RequestClipboard();
    port->Flush();
    // Await cannot be used here, because the test itself is the owner and has to answer requests
    // on its own connection meanwhile.
    auto deadline = std::chrono::steady_clock::now() + 3s;
    bool done = false;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        XEvent event;
        while (XCheckTypedWindowEvent(fX, owner, SelectionRequest, &event)) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply = {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // No property means refused, and this stands unless the request is for STRING. The
            // port thus has to go on to STRING when another format is turned down.
            reply.xselection.property = None;
            if (request.target == XA_STRING) {
                // The single byte 0xe9 is é in Latin-1. Four bytes are sent, without the
                // terminating zero.
                const char latin1[] = "caf\xe9";
                XChangeProperty(fX, request.requestor, request.property, XA_STRING, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char*>(latin1),
                                4);
                reply.xselection.property = request.property;
            }
            XSendEvent(fX, request.requestor, False, NoEventMask, &reply);
            XFlush(fX);
        }
        PortEvent answer;
        // Reading stops at the clipboard event, so that it is the last in fSeen for the check at
        // the end.
        while (!done && port->NextEvent(answer)) {
            fSeen.push_back(answer);
            done = clipboard(answer);
        }
        // Either side may have to act next, so the wait ends on input from the port's connection
        // or from the test's.
        pollfd fds[2] = {{port->Descriptor(), POLLIN, 0}, {ConnectionNumber(fX), POLLIN, 0}};
        if (!done)
            poll(fds, 2, 20);
    }
    ASSERT_TRUE(done) << describe(fSeen);
    // The port has turned the one Latin-1 byte into the two bytes that é takes in UTF-8.
    EXPECT_EQ(fSeen.back().bytes, "café");
}

TEST_F(X11Port, LostDisplayIsReportedOnceWhicheverCallFindsIt)
{
    // The test lives on: the program must not exit when the server goes away.
    auto present = [](DisplayPort& port) {
        cairo_surface_t* buffer = filled_buffer(100, 70, 1, 0, 0);
        port.Present(buffer, BRect(0, 0, 99, 69));
        port.Flush();
        cairo_surface_destroy(buffer);
    };
    struct Case {
        const char* name;
        const char* screen; // 16 bits: presenting goes through cairo
        std::function<void(DisplayPort&)> call;
    };
    // A case names the call that first meets the broken connection. The one for NextEvent does
    // nothing, which leaves the discovery to Await.
    const Case cases[] = {
        {"NextEvent", "1024x768x24", [](DisplayPort&) {}},
        {"Sync", "1024x768x24",
         [](DisplayPort& port) {
             port.SetTitle("after");
             port.Sync();
         }},
        {"Present and Flush", "1024x768x24", present},
        {"Present and Flush, 16 bits", "1024x768x16", present},
        {"SetClipboard", "1024x768x24", [](DisplayPort& port) { port.SetClipboard("lost"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopServer(SIGTERM);
        // A case needs a live server of its own depth, as the one before it was killed.
        StartServer(c.screen);
        auto port = Open(spec_at(BRect(40, 30, 139, 99)));
        ASSERT_TRUE(port);
        ShowAndWait(*port);

        // Killed outright, so the server ends without a chance to shut down in order. StopServer
        // closes the test's own connection beforehand, which leaves the port's as the broken one.
        StopServer(SIGKILL);
        c.call(*port);
        // The loss must still come out as an event after the call has met it, and not get lost
        // inside that call.
        fSeen.clear();
        ASSERT_TRUE(Await(*port, [](const PortEvent& e) {
            return is(e, PortEventKind::DisplayLost);
        })) << describe(fSeen);
        // The descriptor is withdrawn, so a loop that polls it does not keep waking up on a dead
        // socket.
        EXPECT_EQ(port->Descriptor(), -1);

        // From now on nothing reaches the dead connection and nothing more is reported.
        cairo_surface_t* buffer = filled_buffer(100, 70, 0, 0, 1);
        port->Show();
        port->Hide();
        port->Minimize(true);
        port->Activate();
        port->MoveTo(BPoint(1, 1));
        port->ResizeTo(50, 50);
        port->SetTitle("gone");
        port->Present(buffer, BRect(0, 0, 99, 69));
        port->SetClipboard("gone");
        port->RequestClipboard();
        port->Flush();
        port->Sync();
        cairo_surface_destroy(buffer);
        PortEvent event;
        // Asked twice: the calls above must neither report the loss again nor queue anything else.
        // The port is then destroyed at the end of the turn, with its server still dead.
        EXPECT_FALSE(port->NextEvent(event));
        EXPECT_FALSE(port->NextEvent(event));
    }
}

TEST_F(X11Port, ReachableWhenTheServerRuns)
{
    std::string why = "unchanged";
    EXPECT_TRUE(platform::x11_display_reachable(&why));
    // On success the reason is left alone, so a caller has to go by the result and not by an empty
    // text.
    EXPECT_EQ(why, "unchanged");
}

TEST(X11PortOpening, WithoutADisplayTheReasonIsGiven)
{
    // A display number no server listens on.
    int free = 4242;
    // Counts upwards past display numbers whose socket file exists, so the number used has no
    // local server behind it.
    while (access(("/tmp/.X11-unix/X" + std::to_string(free)).c_str(), F_OK) == 0)
        free++;
    const std::string unused = ":" + std::to_string(free);

    const char* old = std::getenv("DISPLAY");
    // Copied before the cases change the variable; afterwards `old` serves just to tell whether it
    // was set at all.
    std::string saved = old ? old : "";
    struct Case {
        const char* display; // nullptr: unset
        std::string message;
    };
    // An empty DISPLAY counts as not set, while a display that does not answer is named in the
    // message.
    const Case cases[] = {
        {nullptr, "no display: DISPLAY is not set"},
        {"", "no display: DISPLAY is not set"},
        {unused.c_str(), "cannot open the display \"" + unused + "\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display ? c.display : "(unset)");
        if (c.display)
            setenv("DISPLAY", c.display, 1);
        else
            unsetenv("DISPLAY");
        std::string error;
        EXPECT_EQ(platform::make_x11_port(WindowSpec(), &error), nullptr);
        EXPECT_EQ(error, c.message);
        std::string why;
        EXPECT_FALSE(platform::x11_display_reachable(&why));
        // Asking beforehand and opening the port give the same reason, so a program may use either
        // to tell the user.
        EXPECT_EQ(why, c.message);
    }
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
