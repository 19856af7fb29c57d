/*
 * Starts openbox as a child process and looks up windows through the test's own X connection. Both
 * waits ask the server again every 10 ms, because neither the manager's start nor a window's
 * mapping is announced to this code.
 */
#include "tests/WindowManager.h"

#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

pid_t start_window_manager(const std::string& display, const std::string& home, Display* x)
{
    pid_t manager = fork();
    if (manager < 0)
        return -1;
    if (manager == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // 500 rounds of 10 ms give the manager about five seconds. Only one client at a time may
    // select SubstructureRedirectMask on the root, so its presence there shows that a manager has
    // taken over.
    for (int i = 0; i < 500; i++) {
        XWindowAttributes root;
        if (XGetWindowAttributes(x, DefaultRootWindow(x), &root) &&
            (root.all_event_masks & SubstructureRedirectMask))
            return manager;
        std::this_thread::sleep_for(10ms);
    }
    end_process(manager);
    return -1;
}

void end_process(pid_t pid)
{
    // kill would read 0 as the caller's process group and -1 as every process it may signal, so a
    // failed start's -1 must stop here.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

namespace {

// Searches depth first and returns the first match. IsViewable requires all ancestors to be mapped
// too, so a client inside a frame still hidden does not count. A depth of 3 from the root covers
// four levels of windows.
Window find_below(Display* x, Window parent, const char* title, int depth)
{
    Window root, up, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(x, children[i], &name) && name && std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(x, children[i], &attributes) &&
            attributes.map_state == IsViewable)
            found = children[i];
        if (name)
            XFree(name);
        if (!found && depth > 0)
            found = find_below(x, children[i], title, depth - 1);
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

unsigned long find_client_window(Display* x, const char* title, double seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The tree is searched at least once, even when `seconds` is 0.
    do {
        if (Window found = find_below(x, DefaultRootWindow(x), title, 3))
            return found;
        std::this_thread::sleep_for(10ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return 0;
}
