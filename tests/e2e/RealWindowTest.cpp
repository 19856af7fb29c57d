// The control gallery on a real X server: the window appears at its frame, input reaches its
// views, its pixels are the expected colours, and the window manager's close request ends the
// program with status 0. Under a real window manager (openbox), the main window's folder panel
// is its dialog, centred over it.
#include "tests/WindowManager.h"
#include "tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib last: its macros would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#ifndef MURVATEK_GALLERY
#error "MURVATEK_GALLERY must name the gallery program"
#endif

namespace {

using namespace std::chrono_literals;

struct Rgb {
    int red, green, blue;
};

class RealWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        std::string error;
        ASSERT_TRUE(fServer.Start(&error)) << error;
        fX = XOpenDisplay(fServer.Name().c_str());
        ASSERT_NE(fX, nullptr);
    }
    void TearDown() override
    {
        if (fManager > 0) {
            kill(fManager, SIGTERM);
            waitpid(fManager, nullptr, 0);
        }
        if (fChild > 0) {
            kill(fChild, SIGKILL);
            waitpid(fChild, nullptr, 0);
        }
        if (fOut >= 0)
            close(fOut);
        if (fX)
            XCloseDisplay(fX);
    }

    // Starts a program on the test's display, its standard output to the test.
    void Start(const char* program, const std::string& home = "")
    {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        fChild = fork();
        ASSERT_GE(fChild, 0);
        if (fChild == 0) {
            dup2(fds[1], 1);
            setenv("DISPLAY", fServer.Name().c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            if (!home.empty()) {
                setenv("HOME", home.c_str(), 1);
                setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            }
            execl(program, program, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        fOut = fds[0];
    }

    void StartGallery()
    {
        Start(MURVATEK_GALLERY);
        ASSERT_TRUE(WaitForLine("ready")) << fLines;
    }

    // Reads the gallery's output until a line holding `text` arrives, or 10 s pass.
    bool WaitForLine(const std::string& text)
    {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (fLines.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            pollfd fd = {fOut, POLLIN, 0};
            if (poll(&fd, 1, 50) <= 0)
                continue;
            char buffer[256];
            ssize_t n = read(fOut, buffer, sizeof(buffer));
            if (n <= 0)
                return false;
            fLines.append(buffer, size_t(n));
        }
        return true;
    }

    Window FindWindow(const char* title)
    {
        for (int attempt = 0; attempt < 200; attempt++) {
            Window root = DefaultRootWindow(fX), parent, *children = nullptr;
            unsigned count = 0;
            XQueryTree(fX, root, &root, &parent, &children, &count);
            Window found = 0;
            for (unsigned i = 0; i < count && !found; i++) {
                char* name = nullptr;
                XWindowAttributes attributes;
                if (XFetchName(fX, children[i], &name) && name && strcmp(name, title) == 0
                    && XGetWindowAttributes(fX, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    found = children[i];
                if (name)
                    XFree(name);
            }
            if (children)
                XFree(children);
            if (found)
                return found;
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }

    Rgb PixelAt(Window window, int x, int y)
    {
        XImage* image = XGetImage(fX, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return {-1, -1, -1};
        unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)};
    }

    void Type(const std::string& keys, bool text)
    {
        std::string command = "DISPLAY=" + fServer.Name() + " xdotool "
            + (text ? "type --delay 5 '" : "key '") + keys + "'";
        ASSERT_EQ(system(command.c_str()), 0) << command;
    }

    void SendClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(fX, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(XInternAtom(fX, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(fX, window, False, NoEventMask, &event);
        XFlush(fX);
    }

    void Click(int x, int y)
    {
        XTestFakeMotionEvent(fX, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(fX, 1, True, CurrentTime);
        XTestFakeButtonEvent(fX, 1, False, CurrentTime);
        XFlush(fX);
    }

    int WaitForExit()
    {
        for (int i = 0; i < 500; i++) {
            int status = 0;
            if (waitpid(fChild, &status, WNOHANG) == fChild) {
                fChild = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(10ms);
        }
        return -1;
    }

    // Starts openbox on the test's display and waits until it manages the screen.
    bool StartManager(const std::string& home)
    {
        fManager = start_window_manager(fServer.Name(), home, fX);
        return fManager > 0;
    }

    // A mapped client window by its title, anywhere below the root (a manager puts each in a
    // frame of its own).
    Window FindClient(const char* title) { return find_client_window(fX, title, 3); }

    struct At {
        int x, y;
        bool operator==(const At&) const = default;
    };
    At RootPosition(Window window)
    {
        At at{0, 0};
        Window child;
        XTranslateCoordinates(fX, window, DefaultRootWindow(fX), 0, 0, &at.x, &at.y, &child);
        return at;
    }

    XvfbServer fServer;
    Display* fX = nullptr;
    pid_t fManager = 0;
    pid_t fChild = 0;
    int fOut = -1;
    std::string fLines;
};

bool near(Rgb a, Rgb b, int slack = 0)
{
    return std::abs(a.red - b.red) <= slack && std::abs(a.green - b.green) <= slack
        && std::abs(a.blue - b.blue) <= slack;
}

} // namespace

TEST_F(RealWindow, GalleryShowsTakesInputAndClosesWithStatusZero)
{
    StartGallery();
    Window window = FindWindow("Control gallery");
    ASSERT_NE(window, 0u);

    // At its frame, with its fixed size.
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
    EXPECT_EQ(attributes.width, 486);
    EXPECT_EQ(attributes.height, 266);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(fX, window, DefaultRootWindow(fX), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 50);
    XSizeHints hints;
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(fX, window, &hints, &supplied));
    EXPECT_EQ(hints.min_width, 486);
    EXPECT_EQ(hints.max_width, 486);
    EXPECT_EQ(hints.min_height, 266);
    EXPECT_EQ(hints.max_height, 266);

    // Known colours at known pixels: the grey panel, the logo box, the inside of a field and
    // of the event pad, the blue of the status bar.
    struct Probe {
        int x, y;
        Rgb color;
        const char* what;
    };
    const Probe probes[] = {
        {2, 2, {216, 216, 216}, "panel"},
        {470, 250, {51, 102, 152}, "logo box"},
        {300, 132, {255, 255, 255}, "event pad"},
        {5 + 5 + 60 + 100, 5 + 20 + 10, {255, 255, 255}, "inside the source field"},
        {5 + 5 + 10, 125 + 110, {80, 140, 210}, "status bar's filled part"},
    };
    for (int attempt = 0; attempt < 100 && !near(PixelAt(window, 470, 250), probes[1].color);
         attempt++)
        std::this_thread::sleep_for(10ms);
    for (const Probe& p : probes) {
        Rgb got = PixelAt(window, p.x, p.y);
        EXPECT_TRUE(near(got, p.color)) << p.what << " at (" << p.x << ", " << p.y << "): ("
                                        << got.red << ", " << got.green << ", " << got.blue
                                        << ")";
    }
    if (const char* shot = getenv("MURVATEK_SCREENSHOT")) {
        std::string command = "DISPLAY=" + fServer.Name() + " import -window root " + shot;
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // A click on the pad arrives in its own coordinates; a typed "é" arrives as its bytes.
    Click(40 + 300, 50 + 130);
    ASSERT_TRUE(WaitForLine("MouseDown pad 10 5")) << fLines;
    std::string type = "DISPLAY=" + fServer.Name() + " xdotool type --delay 20 é";
    if (on_path("xdotool")) {
        ASSERT_EQ(system(type.c_str()), 0);
        ASSERT_TRUE(WaitForLine("KeyDown pad é")) << fLines;
    }
    // A click on a check box invokes it with its new value.
    Click(40 + 5 + 5 + 30, 50 + 125 + 5 + 10);
    ASSERT_TRUE(WaitForLine("Invoked ICON 0")) << fLines;

    // The window manager's close request: WM_DELETE_WINDOW.
    SendClose(window);
    EXPECT_EQ(WaitForExit(), 0);
}

TEST_F(RealWindow, LostDisplayEndsTheProgramCleanly)
{
    StartGallery();
    ASSERT_NE(FindWindow("Control gallery"), 0u);
    XCloseDisplay(fX);
    fX = nullptr;
    fServer.Stop(SIGKILL);
    int status = WaitForExit();
    EXPECT_EQ(status, 1) << "a lost display is an error, not a crash";
}

TEST_F(RealWindow, GalleryOnADenseScreenIsTwiceTheSizeAndClicksReachTheirViews)
{
    struct Case {
        const char* what;
        const char* scale;     // MURVATEK_SCALE for the program, null for none
        const char* resources; // the screen's RESOURCE_MANAGER, null for none
    };
    const Case cases[] = {
        {"MURVATEK_SCALE", "2", nullptr},
        {"Xft.dpi", nullptr, "Xft.antialias:\t1\nXft.dpi:\t144\n"},
    };
    Window root = DefaultRootWindow(fX);
    Atom resourceManager = XInternAtom(fX, "RESOURCE_MANAGER", False);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.resources)
            XChangeProperty(fX, root, resourceManager, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(c.resources),
                            int(strlen(c.resources)));
        else
            XDeleteProperty(fX, root, resourceManager);
        XSync(fX, False);
        if (c.scale)
            setenv("MURVATEK_SCALE", c.scale, 1);
        fLines.clear();
        StartGallery();
        unsetenv("MURVATEK_SCALE");
        Window window = FindWindow("Control gallery");
        ASSERT_NE(window, 0u);

        // The 486 x 266 window at (40, 50), in screen pixels twice each.
        XWindowAttributes attributes;
        ASSERT_TRUE(XGetWindowAttributes(fX, window, &attributes));
        EXPECT_EQ(attributes.width, 972);
        EXPECT_EQ(attributes.height, 532);
        EXPECT_EQ(RootPosition(window), (At{80, 100}));
        XSizeHints hints;
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(fX, window, &hints, &supplied));
        EXPECT_EQ(hints.min_width, 972);
        EXPECT_EQ(hints.max_width, 972);
        EXPECT_EQ(hints.min_height, 532);
        EXPECT_EQ(hints.max_height, 532);

        // The logo box's blue at both screen pixels of its column.
        const Rgb blue{51, 102, 152};
        for (int attempt = 0; attempt < 100 && !near(PixelAt(window, 940, 500), blue); attempt++)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(near(PixelAt(window, 2 * 280, 2 * 250), blue));
        EXPECT_TRUE(near(PixelAt(window, 2 * 280 + 1, 2 * 250 + 1), blue));
        EXPECT_FALSE(near(PixelAt(window, 2 * 280 - 1, 2 * 250), blue)) << "left of the box";

        // A click on the pad arrives in the window's units; one on Go presses it.
        Click(80 + 2 * 300 + 1, 100 + 2 * 130 + 1);
        ASSERT_TRUE(WaitForLine("MouseDown pad 10 5")) << fLines;
        Click(80 + 2 * 382, 100 + 2 * 157);
        ASSERT_TRUE(WaitForLine("Invoked GO")) << fLines;

        SendClose(window);
        EXPECT_EQ(WaitForExit(), 0);
        close(fOut);
        fOut = -1;
    }
    XDeleteProperty(fX, root, resourceManager);
    XSync(fX, False);
}

TEST_F(RealWindow, MurvatekRunsAGenerationAndSwitchesLanguage)
{
    if (!on_path("xdotool"))
        GTEST_SKIP() << "xdotool is not installed";
    char folder[] = "/tmp/murvatek-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string home = folder;
    std::string source = home + "/Music";
    ASSERT_EQ(system(("mkdir -p '" + source + "/Rock' && echo hi > '" + source
                      + "/a.txt'").c_str()),
              0);
    Start(MURVATEK_BINARY, home);
    Window window = FindWindow("Murvatek v1.1");
    ASSERT_NE(window, 0u) << fLines;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(fX, window, DefaultRootWindow(fX), 0, 0, &x, &y, &child);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 35);
    struct Probe {
        int x, y;
        Rgb color;
        const char* what;
    };
    const Probe probes[] = {
        {470, 250, {51, 102, 152}, "logo"},
        {295, 152, {205, 42, 62}, "Hungarian flag"},
        {3, 3, {216, 216, 216}, "panel"},
        {200, 15, {255, 255, 255}, "source field"},
    };
    for (int attempt = 0; attempt < 100 && !near(PixelAt(window, 470, 250), probes[0].color);
         attempt++)
        std::this_thread::sleep_for(10ms);
    for (const Probe& p : probes) {
        Rgb got = PixelAt(window, p.x, p.y);
        EXPECT_TRUE(near(got, p.color)) << p.what << ": (" << got.red << ", " << got.green
                                        << ", " << got.blue << ")";
    }
    if (const char* shot = getenv("MURVATEK_MAIN_SCREENSHOT")) {
        std::string command = "DISPLAY=" + fServer.Name() + " import -window root " + shot;
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // A source path typed and Enter, then Enter again: the generation runs.
    Click(15 + 200, 35 + 15);
    Type(source, true);
    Type("Return", false);
    std::this_thread::sleep_for(100ms);
    Type("Return", false);
    std::string index = home + "/Murv/index.html";
    bool written = false;
    for (int i = 0; i < 500 && !written; i++) {
        written = access(index.c_str(), F_OK) == 0;
        if (!written)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(written) << fLines;
    EXPECT_EQ(access((home + "/Murv/MusicRock.html").c_str(), F_OK), 0);

    // The US flag: English labels, remembered in the flag file. The root page is the run's
    // last file but not its end (the record is saved after it): a click that comes while the
    // run is still ending can be lost, so the flag is clicked again while the file is not
    // there (clicking it again changes nothing).
    std::string flag = home + "/.config/Murvatek_usa";
    bool flagged = false;
    for (int i = 0; i < 300 && !flagged; i++) {
        if (i % 50 == 0)
            Click(15 + 460, 35 + 157);
        flagged = access(flag.c_str(), F_OK) == 0;
        if (!flagged)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(flagged);

    SendClose(window);
    EXPECT_EQ(WaitForExit(), 0);
    system(("rm -rf '" + home + "'").c_str());
}

TEST_F(RealWindow, MurvatekFolderPanelIsTheWindowsDialogCentredOverIt)
{
    if (!on_path("openbox"))
        GTEST_SKIP() << "openbox is not installed";
    char folder[] = "/tmp/murvatek-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string home = folder;
    ASSERT_TRUE(StartManager(home)) << "openbox did not take the screen";
    Start(MURVATEK_BINARY, home);
    Window window = FindClient("Murvatek v1.1");
    ASSERT_NE(window, 0u) << fLines;
    // Room on every side, so that the larger panel can be centred over the window. The window
    // is where it was asked to be once the manager tells it so (a ConfigureNotify it sends,
    // which reaches this connection too); a click before that could come to the program ahead
    // of the news.
    XSelectInput(fX, window, StructureNotifyMask);
    XMoveWindow(fX, window, 250, 200);
    XSync(fX, False);
    bool told = false;
    for (int i = 0; i < 300 && !told; i++) {
        XEvent event;
        while (!told && XCheckTypedWindowEvent(fX, window, ConfigureNotify, &event))
            told = event.xconfigure.send_event && event.xconfigure.x == 250 &&
                   event.xconfigure.y == 200;
        if (!told)
            std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(told) << "the manager did not tell of the move";
    ASSERT_TRUE(RootPosition(window) == (At{250, 200}));
    XWindowAttributes main;
    ASSERT_TRUE(XGetWindowAttributes(fX, window, &main));

    // The source field's browse box.
    Click(250 + 465, 200 + 20);
    // WM_NAME holds the Hungarian title in Latin-1.
    Window panel = FindClient("Mappa kiv\xe1laszt\xe1sa");
    ASSERT_NE(panel, 0u) << fLines;
    Window owner = 0;
    ASSERT_TRUE(XGetTransientForHint(fX, panel, &owner));
    EXPECT_EQ(owner, window);
    Atom type = 0, actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fX, panel, XInternAtom(fX, "_NET_WM_WINDOW_TYPE", False), 0, 1, False,
                           XA_ATOM, &actual, &format, &count, &after, &data)
            == Success
        && data) {
        type = *reinterpret_cast<Atom*>(data);
        XFree(data);
    }
    EXPECT_EQ(type, XInternAtom(fX, "_NET_WM_WINDOW_TYPE_DIALOG", False));
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(fX, panel, &attributes));
    At at = RootPosition(panel);
    EXPECT_LE(std::abs((2 * at.x + attributes.width) - (2 * 250 + main.width)), 2)
        << "across: panel at " << at.x;
    EXPECT_LE(std::abs((2 * at.y + attributes.height) - (2 * 200 + main.height)), 2)
        << "down: panel at " << at.y;
    if (const char* shot = getenv("MURVATEK_PANEL_SCREENSHOT")) {
        std::string command = "DISPLAY=" + fServer.Name() + " import -window root " + shot;
        EXPECT_EQ(system(command.c_str()), 0);
    }

    // The panel's close button hides it; the window, no longer kept from input, then closes.
    SendClose(panel);
    for (int i = 0; i < 300; i++) {
        if (!XGetWindowAttributes(fX, panel, &attributes) || attributes.map_state != IsViewable)
            break;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_NE(attributes.map_state, IsViewable);
    SendClose(window);
    EXPECT_EQ(WaitForExit(), 0);
    system(("rm -rf '" + home + "'").c_str());
}

namespace {

// The pixels of a part of a window, row by row; empty when the window cannot be read.
std::vector<unsigned long> pixels_of(Display* x, Window window, int left, int top, int width,
                                     int height)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(x, window, left, top, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return pixels;
    for (int row = 0; row < height; row++)
        for (int column = 0; column < width; column++)
            pixels.push_back(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    return pixels;
}

} // namespace

// Under openbox, the folder panel of the main window: the wheel's buttons 4 and 5 scroll its
// list up and down, and the window manager's resize lays the panel out for its new size (its
// buttons keep their place at the bottom right), never below the size its contents need.
TEST_F(RealWindow, MurvatekPanelScrollsWithTheWheelAndFollowsTheWindowManagersResize)
{
    if (!on_path("openbox") || !on_path("xdotool"))
        GTEST_SKIP() << "openbox or xdotool is not installed";
    char folder[] = "/tmp/murvatek-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string home = folder;
    for (int i = 0; i < 40; i++)
        mkdir((home + "/folder " + std::to_string(100 + i)).c_str(), 0755);
    ASSERT_TRUE(StartManager(home)) << "openbox did not take the screen";
    Start(MURVATEK_BINARY, home);
    Window window = FindClient("Murvatek v1.1");
    ASSERT_NE(window, 0u) << fLines;
    At main = RootPosition(window);
    Click(main.x + 460, main.y + 15);
    Window panel = FindClient("Mappa kiv\xe1laszt\xe1sa");
    ASSERT_NE(panel, 0u) << fLines;
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(fX, panel, &attributes));
    const int width = attributes.width, height = attributes.height;
    auto xdotool = [&](const std::string& arguments) {
        std::string command = "DISPLAY=" + fServer.Name() + " xdotool " + arguments;
        ASSERT_EQ(system(command.c_str()), 0) << command;
    };
    // Waits until `part` gives what `wanted` says, for at most 5 s.
    auto until = [&](const std::function<bool()>& wanted) {
        for (int i = 0; i < 500; i++) {
            if (wanted())
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    // The list's rows (their names stand at its left) across the middle of the panel.
    auto middle = [&] { return pixels_of(fX, panel, 0, height / 4, width, height / 2); };
    ASSERT_TRUE(until([&] { return !middle().empty(); }));
    std::this_thread::sleep_for(200ms);
    const std::vector<unsigned long> top = middle();
    At at = RootPosition(panel);
    xdotool("mousemove " + std::to_string(at.x + width / 2) + " " + std::to_string(at.y + height / 2));
    xdotool("click 5");
    EXPECT_TRUE(until([&] { return middle() != top; })) << "button 5 scrolled the list down";
    xdotool("click 4");
    EXPECT_TRUE(until([&] { return middle() == top; })) << "button 4 scrolled it back up";

    // The bottom-right corner, where the buttons are, before and after the manager's resizes.
    const int cornerWidth = 200, cornerHeight = 40;
    auto corner = [&](int w, int h) {
        // Xlib's default error handler would end the test for a rectangle outside the window.
        if (w < cornerWidth || h < cornerHeight)
            return std::vector<unsigned long>();
        return pixels_of(fX, panel, w - cornerWidth, h - cornerHeight, cornerWidth, cornerHeight);
    };
    const std::vector<unsigned long> buttons = corner(width, height);
    ASSERT_FALSE(buttons.empty());
    auto size = [&] {
        XWindowAttributes now;
        XGetWindowAttributes(fX, panel, &now);
        return At{now.width, now.height};
    };
    xdotool("windowsize " + std::to_string(panel) + " " + std::to_string(width + 120) + " "
            + std::to_string(height + 80));
    EXPECT_TRUE(until([&] { return size() == At{width + 120, height + 80}; }));
    EXPECT_TRUE(until([&] { return corner(width + 120, height + 80) == buttons; }))
        << "the buttons moved with the corner";
    xdotool("windowsize " + std::to_string(panel) + " 40 40");
    std::this_thread::sleep_for(300ms);
    At least = size();
    EXPECT_GE(least.x, cornerWidth) << "not narrower than its contents";
    EXPECT_GE(least.y, 3 * 18) << "not lower than three rows of its list";
    EXPECT_TRUE(until([&] { return corner(size().x, size().y) == buttons; }))
        << "laid out again at its least size";

    SendClose(panel);
    SendClose(window);
    system(("rm -rf '" + home + "'").c_str());
}
