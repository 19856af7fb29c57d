// The program's window on a real X server under a window manager (openbox): what the desktop
// reads of it (its icon, its process, its class, as xprop shows them) and a drag from another
// program, played by a small drag source of the test's own that speaks XDND to it.
#include "tests/TestTree.h"
#include "tests/WindowManager.h"
#include "tests/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Xlib last: its macros would rewrite names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace std::chrono_literals;

class DesktopWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbServer::Installed() || !on_path("openbox") || !on_path("xprop"))
            GTEST_SKIP() << "Xvfb, openbox or xprop is not installed";
        std::string error;
        ASSERT_TRUE(fServer.Start(&error)) << error;
        fX = XOpenDisplay(fServer.Name().c_str());
        ASSERT_NE(fX, nullptr);
        ASSERT_TRUE(StartManager());
        fChild = fork();
        ASSERT_GE(fChild, 0);
        if (fChild == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            setenv("DISPLAY", fServer.Name().c_str(), 1);
            setenv("HOME", fTree.Root().c_str(), 1);
            setenv("XDG_CONFIG_HOME", fTree.Folder(".config").c_str(), 1);
            execl(MURVATEK_BINARY, MURVATEK_BINARY, static_cast<char*>(nullptr));
            _exit(127);
        }
        fWindow = FindClient("Murvatek v1.1");
        ASSERT_NE(fWindow, 0u) << "the window did not show";
    }
    void TearDown() override
    {
        if (fChild > 0) {
            kill(fChild, SIGKILL);
            waitpid(fChild, nullptr, 0);
        }
        if (fManager > 0) {
            kill(fManager, SIGTERM);
            waitpid(fManager, nullptr, 0);
        }
        if (fX)
            XCloseDisplay(fX);
    }

    bool StartManager()
    {
        fManager = start_window_manager(fServer.Name(), fTree.Root(), fX);
        return fManager > 0;
    }

    // A mapped client window by its title, below the manager's frames.
    Window FindClient(const char* title) { return find_client_window(fX, title, 5); }

    // xprop's report of one property of the window, as "NAME(TYPE) = values".
    std::string Xprop(const char* property, const char* format = nullptr)
    {
        std::vector<std::string> argv{"xprop", "-display", fServer.Name(), "-id",
                                      std::to_string(fWindow)};
        if (format)
            argv.insert(argv.end(), {"-f", property, format});
        argv.push_back(property);
        int status = -1;
        std::string out = RunProgram(argv, &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    // A point of the window's content on the screen.
    void OnScreen(int x, int y, int* rootX, int* rootY)
    {
        Window child;
        XTranslateCoordinates(fX, fWindow, DefaultRootWindow(fX), x, y, rootX, rootY, &child);
    }

    XvfbServer fServer;
    Display* fX = nullptr;
    TestTree fTree;
    pid_t fManager = 0;
    pid_t fChild = 0;
    Window fWindow = 0;
};

// The source side of XDND, as a file manager plays it: a window of its own that owns
// XdndSelection, offers text/uri-list, and talks to the target in client messages.
class DragSource {
public:
    DragSource(Display* x, Window target, std::string uriList)
        : fX(x), fTarget(target), fUris(std::move(uriList))
    {
        fWindow = XCreateSimpleWindow(fX, DefaultRootWindow(fX), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(fX, Atom_("XdndSelection"), fWindow, CurrentTime);
        long types[3] = {long(Atom_("text/uri-list")), 0, 0};
        Send("XdndEnter", {long(fWindow), 5L << 24, types[0], types[1], types[2]});
    }
    ~DragSource() { XDestroyWindow(fX, fWindow); XFlush(fX); }

    // Moves over the target at a root position; true when its answer says it would take the drop.
    bool MoveTo(int rootX, int rootY)
    {
        Send("XdndPosition", {long(fWindow), 0, long(rootX) << 16 | rootY, long(CurrentTime),
                              long(Atom_("XdndActionCopy"))});
        XClientMessageEvent status{};
        EXPECT_TRUE(WaitFor("XdndStatus", &status));
        EXPECT_EQ(Window(status.data.l[0]), fTarget);
        bool accepted = status.data.l[1] & 1;
        EXPECT_EQ(Atom(status.data.l[4]), accepted ? Atom_("XdndActionCopy") : None);
        return accepted;
    }
    void Leave() { Send("XdndLeave", {long(fWindow), 0, 0, 0, 0}); }
    // Drops, hands over the list when asked for it, and says whether the target took the drop.
    bool Drop()
    {
        Send("XdndDrop", {long(fWindow), 0, long(CurrentTime), 0, 0});
        XClientMessageEvent finished{};
        EXPECT_TRUE(WaitFor("XdndFinished", &finished));
        EXPECT_TRUE(fAskedForUris) << "the target asks for the files by XConvertSelection";
        return finished.data.l[1] & 1;
    }

private:
    Atom Atom_(const char* name) { return XInternAtom(fX, name, False); }

    void Send(const char* type, std::vector<long> data)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = fTarget;
        event.xclient.message_type = Atom_(type);
        event.xclient.format = 32;
        for (int i = 0; i < 5; i++)
            event.xclient.data.l[i] = data[size_t(i)];
        XSendEvent(fX, fTarget, False, NoEventMask, &event);
        XFlush(fX);
    }

    // Waits for a client message of that type, answering requests for the list meanwhile.
    bool WaitFor(const char* type, XClientMessageEvent* out)
    {
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!XPending(fX)) {
                std::this_thread::sleep_for(5ms);
                continue;
            }
            XEvent event;
            XNextEvent(fX, &event);
            if (event.type == SelectionRequest)
                Answer(event.xselectionrequest);
            else if (event.type == ClientMessage && event.xclient.message_type == Atom_(type)) {
                *out = event.xclient;
                return true;
            }
        }
        return false;
    }

    void Answer(const XSelectionRequestEvent& request)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = None;
        if (request.selection == Atom_("XdndSelection")
            && request.target == Atom_("text/uri-list")) {
            fAskedForUris = true;
            XChangeProperty(fX, request.requestor, request.property, request.target, 8,
                            PropModeReplace,
                            reinterpret_cast<const unsigned char*>(fUris.data()),
                            int(fUris.size()));
            reply.xselection.property = request.property;
        }
        XSendEvent(fX, request.requestor, False, NoEventMask, &reply);
        XFlush(fX);
    }

    Display* fX;
    Window fTarget;
    Window fWindow = 0;
    std::string fUris;
    bool fAskedForUris = false;
};

} // namespace

TEST_F(DesktopWindow, TheDesktopSeesTheProgramsIconProcessAndClass)
{
    EXPECT_EQ(Xprop("_NET_WM_PID"), "_NET_WM_PID(CARDINAL) = " + std::to_string(fChild) + "\n");
    EXPECT_EQ(Xprop("WM_CLASS"), "WM_CLASS(STRING) = \"murvatek\", \"Murvatek\"\n");
    EXPECT_EQ(Xprop("XdndAware", "32c"), "XdndAware(ATOM) = 5\n") << "drops, version 5";

    // Two icons, 32 and 16 pixels, width and height before their ARGB pixels: opaque pixels of
    // the picture and fully transparent corners.
    std::string icon = Xprop("_NET_WM_ICON", "32c");
    std::smatch head;
    ASSERT_TRUE(std::regex_search(icon, head, std::regex("= (.*)\n$"))) << icon.substr(0, 200);
    std::vector<unsigned long> values;
    std::string list = head[1];
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(", ", at);
        values.push_back(std::stoul(list.substr(at, end - at)));
        at = end == std::string::npos ? list.size() : end + 2;
    }
    ASSERT_EQ(values.size(), 2 + 32 * 32 + 2 + 16 * 16u);
    size_t offset = 0;
    for (unsigned long side : {32ul, 16ul}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(values[offset], side);
        EXPECT_EQ(values[offset + 1], side);
        const unsigned long* pixels = &values[offset + 2];
        size_t opaque = 0, clear = 0;
        for (size_t i = 0; i < side * side; i++) {
            unsigned long alpha = pixels[i] >> 24;
            opaque += alpha == 0xff;
            clear += pixels[i] == 0;
        }
        EXPECT_EQ(opaque + clear, side * side) << "each pixel opaque or transparent";
        EXPECT_GT(opaque, side * side / 2);
        EXPECT_EQ(pixels[0], 0ul) << "the rounded corner is transparent";
        offset += 2 + side * side;
    }
}

TEST_F(DesktopWindow, AFolderDraggedFromAnotherProgramBecomesTheSource)
{
    std::string music = fTree.Folder("Dropped Music");
    fTree.File("Dropped Music/Rock/song.mp3", "x");
    std::string notes = fTree.File("notes.txt", "hi");
    int fieldX = 0, fieldY = 0, goX = 0, goY = 0;
    OnScreen(5 + 200, 5 + 15, &fieldX, &fieldY);
    OnScreen(380, 157, &goX, &goY);

    // A file is no source: the pointer says so, and the drag goes away.
    {
        DragSource drag(fX, fWindow, "file://" + notes + "\r\n");
        EXPECT_FALSE(drag.MoveTo(fieldX, fieldY));
        drag.Leave();
    }
    {
        DragSource drag(fX, fWindow, "file://" + fTree.Root() + "/Dropped%20Music\r\n");
        EXPECT_TRUE(drag.MoveTo(fieldX, fieldY));
        EXPECT_TRUE(drag.MoveTo(fieldX + 10, fieldY));
        EXPECT_TRUE(drag.Drop());
    }

    // The window is ready as after a pick: Go writes the dropped folder's site.
    XTestFakeMotionEvent(fX, -1, goX, goY, CurrentTime);
    XTestFakeButtonEvent(fX, 1, True, CurrentTime);
    XTestFakeButtonEvent(fX, 1, False, CurrentTime);
    XFlush(fX);
    std::string page = fTree.Path("Murv/Dropped_MusicRock.html");
    bool written = false;
    for (int i = 0; i < 500 && !written; i++) {
        written = FileExists(page);
        if (!written)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(written) << "no page of the dropped folder: " << page;
}
