// The control gallery on a real X server under a window manager (openbox), beside a window of
// the test's own: the focused field shows its mark only while the gallery has the keyboard, and
// the primary selection goes both ways between the two windows — what the gallery selects the
// test's window can ask for, and what the test's window owns the gallery's middle button pastes.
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xlib last: its macros would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#ifndef MURVATEK_GALLERY
#error "MURVATEK_GALLERY must name the gallery program"
#endif

namespace {

using namespace std::chrono_literals;

// The gallery's source field, in its window: the text control at (10, 25)-(455, 45), the
// field right of its label.
constexpr int kFieldLeft = 10, kFieldTop = 25, kFieldRight = 455, kFieldBottom = 44;

class FocusAndSelection : public testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed())
            GTEST_SKIP() << "Xvfb is not installed";
        if (!on_path("openbox"))
            GTEST_SKIP() << "openbox is not installed";
        std::string error;
        ASSERT_TRUE(fServer.Start(&error)) << error;
        fX = XOpenDisplay(fServer.Name().c_str());
        ASSERT_NE(fX, nullptr);
        char folder[] = "/tmp/murvatek-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        fHome = folder;
        ASSERT_TRUE(StartManager()) << "openbox did not take the screen";
        StartGallery();
        fGallery = FindClient("Control gallery");
        ASSERT_NE(fGallery, 0u);
        fUtf8 = XInternAtom(fX, "UTF8_STRING", False);
        fTargets = XInternAtom(fX, "TARGETS", False);
        fProperty = XInternAtom(fX, "FOCUS_SELECTION_TEST", False);
    }
    void TearDown() override
    {
        for (pid_t* pid : {&fChild, &fManager}) {
            if (*pid > 0) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        }
        if (fOut >= 0)
            close(fOut);
        if (fX)
            XCloseDisplay(fX);
        if (!fHome.empty())
            system(("rm -rf '" + fHome + "'").c_str());
    }

    bool StartManager()
    {
        fManager = start_window_manager(fServer.Name(), fHome, fX);
        return fManager > 0;
    }

    void StartGallery()
    {
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        fChild = fork();
        ASSERT_GE(fChild, 0);
        if (fChild == 0) {
            dup2(fds[1], 1);
            setenv("DISPLAY", fServer.Name().c_str(), 1);
            setenv("LANG", "C.UTF-8", 1);
            execl(MURVATEK_GALLERY, MURVATEK_GALLERY, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        fOut = fds[0];
    }

    // Whether `done` comes true within five seconds.
    static bool Eventually(const std::function<bool()>& done)
    {
        auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    Window FindClient(const char* title) { return find_client_window(fX, title, 5); }

    // A point of the gallery's window, on the screen.
    void PointerTo(int x, int y)
    {
        int rx = 0, ry = 0;
        Window child;
        XTranslateCoordinates(fX, fGallery, DefaultRootWindow(fX), x, y, &rx, &ry, &child);
        XTestFakeMotionEvent(fX, -1, rx, ry, CurrentTime);
    }
    void Click(int x, int y, unsigned button = 1, int times = 1)
    {
        PointerTo(x, y);
        for (int i = 0; i < times; i++) {
            XTestFakeButtonEvent(fX, button, True, CurrentTime);
            XTestFakeButtonEvent(fX, button, False, CurrentTime);
        }
        XFlush(fX);
    }
    void CtrlKey(KeySym sym)
    {
        KeyCode ctrl = XKeysymToKeycode(fX, XK_Control_L);
        KeyCode key = XKeysymToKeycode(fX, sym);
        XTestFakeKeyEvent(fX, ctrl, True, CurrentTime);
        XTestFakeKeyEvent(fX, key, True, CurrentTime);
        XTestFakeKeyEvent(fX, key, False, CurrentTime);
        XTestFakeKeyEvent(fX, ctrl, False, CurrentTime);
        XFlush(fX);
    }

    // Pixels of the source field in the focus colour.
    int FocusPixels()
    {
        XImage* image = XGetImage(fX, fGallery, kFieldLeft, kFieldTop,
                                  kFieldRight - kFieldLeft + 1, kFieldBottom - kFieldTop + 1,
                                  AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int count = 0;
        for (int y = 0; y < image->height; y++) {
            for (int x = 0; x < image->width; x++)
                count += (XGetPixel(image, x, y) & 0xffffff) == 0x005abe;
        }
        XDestroyImage(image);
        return count;
    }

    // A window of the test's own, mapped and shown.
    Window OwnWindow()
    {
        Window own = XCreateSimpleWindow(fX, DefaultRootWindow(fX), 600, 500, 200, 100, 0, 0,
                                         0xffffff);
        XStoreName(fX, own, "Other window");
        XSelectInput(fX, own, PropertyChangeMask | StructureNotifyMask);
        XMapRaised(fX, own);
        XSync(fX, False);
        FindClient("Other window");
        return own;
    }

    // The text of the primary selection as its owner gives it to `own` (empty when none).
    std::string AskPrimary(Window own)
    {
        XConvertSelection(fX, XA_PRIMARY, fUtf8, fProperty, own, CurrentTime);
        XFlush(fX);
        std::string text;
        Eventually([&] {
            XEvent event;
            while (XCheckTypedWindowEvent(fX, own, SelectionNotify, &event)) {
                if (event.xselection.property == None)
                    return true;
                Atom type;
                int format;
                unsigned long count, after;
                unsigned char* data = nullptr;
                if (XGetWindowProperty(fX, own, fProperty, 0, 1 << 16, True, AnyPropertyType,
                                       &type, &format, &count, &after, &data) == Success && data) {
                    text.assign(reinterpret_cast<char*>(data), count);
                    XFree(data);
                }
                return true;
            }
            return false;
        });
        return text;
    }

    // Answers requests for the primary selection the test's window holds, for half a second.
    void ServePrimary(const std::string& text)
    {
        auto until = std::chrono::steady_clock::now() + 500ms;
        Eventually([&] {
            XEvent event;
            while (XCheckTypedEvent(fX, SelectionRequest, &event)) {
                const XSelectionRequestEvent& request = event.xselectionrequest;
                XEvent reply{};
                reply.xselection.type = SelectionNotify;
                reply.xselection.requestor = request.requestor;
                reply.xselection.selection = request.selection;
                reply.xselection.target = request.target;
                reply.xselection.time = request.time;
                reply.xselection.property = request.property;
                if (request.target == fTargets) {
                    Atom targets[] = {fTargets, fUtf8, XA_STRING};
                    XChangeProperty(fX, request.requestor, request.property, XA_ATOM, 32,
                                    PropModeReplace, reinterpret_cast<unsigned char*>(targets), 3);
                } else if (request.target == fUtf8 || request.target == XA_STRING) {
                    XChangeProperty(fX, request.requestor, request.property, request.target, 8,
                                    PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(text.data()),
                                    int(text.size()));
                } else {
                    reply.xselection.property = None;
                }
                XSendEvent(fX, request.requestor, False, NoEventMask, &reply);
                XFlush(fX);
            }
            return std::chrono::steady_clock::now() > until;
        });
    }

    XvfbServer fServer;
    Display* fX = nullptr;
    std::string fHome;
    pid_t fManager = 0;
    pid_t fChild = 0;
    int fOut = -1;
    Window fGallery = 0;
    Atom fUtf8 = 0, fTargets = 0, fProperty = 0;
};

} // namespace

TEST_F(FocusAndSelection, TheFocusMarkShowsOnlyWhileTheWindowHasTheKeyboard)
{
    Click(kFieldRight - 20, 34);
    ASSERT_TRUE(Eventually([&] { return FocusPixels() > 20; })) << "the focused field is marked";

    Window own = OwnWindow();
    XSetInputFocus(fX, own, RevertToParent, CurrentTime);
    XSync(fX, False);
    EXPECT_TRUE(Eventually([&] { return FocusPixels() == 0; }))
        << "no mark while another window has the keyboard: " << FocusPixels();

    XSetInputFocus(fX, fGallery, RevertToParent, CurrentTime);
    XSync(fX, False);
    EXPECT_TRUE(Eventually([&] { return FocusPixels() > 20; })) << "the mark is back";
}

TEST_F(FocusAndSelection, ThePrimarySelectionGoesBothWaysBetweenTwoWindows)
{
    Window own = OwnWindow();
    // Three clicks select the gallery's whole line, which becomes the primary selection.
    Click(kFieldRight - 20, 34, 1, 3);
    ASSERT_TRUE(Eventually([&] {
        Window owner = XGetSelectionOwner(fX, XA_PRIMARY);
        return owner != None && owner != own;
    })) << "the gallery takes the selection";
    EXPECT_EQ(AskPrimary(own), "/home/user");

    // The test's window takes the selection; the middle button pastes it at the end.
    const std::string pasted = "/Music";
    XSetSelectionOwner(fX, XA_PRIMARY, own, CurrentTime);
    ASSERT_EQ(XGetSelectionOwner(fX, XA_PRIMARY), own);
    Click(kFieldRight - 20, 34, 2);
    ServePrimary(pasted);

    // Ctrl+A selects what the field holds now, which the gallery offers in turn.
    XSetInputFocus(fX, fGallery, RevertToParent, CurrentTime);
    XSync(fX, False);
    CtrlKey(XK_a);
    ASSERT_TRUE(Eventually([&] { return XGetSelectionOwner(fX, XA_PRIMARY) != own; }))
        << "the gallery took the selection back";
    EXPECT_EQ(AskPrimary(own), "/home/user/Music") << "what the field holds now";
}
