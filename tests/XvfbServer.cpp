/*
 * Runs Xvfb as a child process on a display number the server picks itself. Start learns the
 * number through a pipe, which also serves as the sign that the server is ready, and Stop uses the
 * stored process id and number to end it and clear up.
 */
#include "tests/XvfbServer.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

bool on_path(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string paths = path ? path : "/usr/bin:/bin";
    // "/usr/bin:/bin" is cut at 8 and then at its end, 13; the next start, 14, lies past the size
    // and ends the loop.
    for (size_t start = 0; start <= paths.size();) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos)
            end = paths.size();
        std::string candidate = paths.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool XvfbServer::Installed()
{
    return on_path("Xvfb");
}

bool XvfbServer::Start(std::string* error, const char* screen)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *error = "cannot make a pipe";
        return false;
    }
    fPid = fork();
    if (fPid < 0) {
        *error = "cannot fork";
        return false;
    }
    if (fPid == 0) {
        dup2(fds[1], 3);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's write end closed, a server that dies early ends the read at once instead
    // of using up the ten seconds.
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The number may come in pieces, so only the newline proves it complete.
    while (number.find('\n') == std::string::npos
           && std::chrono::steady_clock::now() < deadline) {
        pollfd fd = {fds[0], POLLIN, 0};
        // The short timeout brings the loop back to check the deadline while the server is silent.
        if (poll(&fd, 1, 100) <= 0)
            continue;
        char buffer[16];
        ssize_t n = read(fds[0], buffer, sizeof(buffer));
        if (n <= 0)
            break;
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        *error = "Xvfb did not start";
        Stop(SIGKILL);
        return false;
    }
    // stoi stops at the newline: "99\n" gives 99 and the name ":99".
    fNumber = std::stoi(number);
    fName = ":" + std::to_string(fNumber);
    return true;
}

void XvfbServer::Stop(int signal)
{
    if (fPid <= 0)
        return;
    kill(fPid, signal);
    waitpid(fPid, nullptr, 0);
    // A second Stop then returns at once and cannot signal a process id that has been reused.
    fPid = 0;
    if (fNumber >= 0) {
        // A killed server leaves its lock and socket behind.
        unlink(("/tmp/.X" + std::to_string(fNumber) + "-lock").c_str());
        unlink(("/tmp/.X11-unix/X" + std::to_string(fNumber)).c_str());
    }
}
