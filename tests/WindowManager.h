// A window manager (openbox) on a test's own X server, and finding the windows it manages: for
// the tests where transient windows, focus, icons or drops need a real desktop.
#pragma once

#include <string>
#include <sys/types.h>

// Xlib's own names, without its header: its macros (None, Status ...) clash with GoogleTest's.
typedef struct _XDisplay Display;

// Starts openbox on `display` with `home` as its HOME and waits, through the test's connection
// `x`, until it manages the screen. Its process, or -1 when it did not take the screen (then it
// is ended again).
pid_t start_window_manager(const std::string& display, const std::string& home, Display* x);
// Ends a process started for a test and waits for it; nothing for a pid of 0 or less.
void end_process(pid_t pid);
// A mapped client window by its title, anywhere below the root (a manager puts each in a frame
// of its own), looked for again for about `seconds`; 0 when there is none. (A Window.)
unsigned long find_client_window(Display* x, const char* title, double seconds = 5);
