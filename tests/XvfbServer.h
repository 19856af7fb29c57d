// An Xvfb of the test's own, on a display number the server picks (-displayfd), so tests
// running at the same time never race for one.
#pragma once

#include <string>
#include <sys/types.h>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { Stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    static bool Installed();
    // Starts the server with one screen of that geometry and depth; false with the reason in
    // `error`.
    bool Start(std::string* error, const char* screen = "1024x768x24");
    // Kills the server (SIGTERM, or another signal to make the display vanish abruptly).
    void Stop(int signal = 15);

    const std::string& Name() const { return fName; } // ":N"
    int Number() const { return fNumber; }

private:
    pid_t fPid = 0;
    int fNumber = -1;
    std::string fName;
};

// Whether an executable of that name is on PATH.
bool on_path(const char* program);
