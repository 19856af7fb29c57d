// Murvatek: publishes a folder tree as static HTML index pages.
//
// Without a mode the program is its window; --generate and the other modes are its command
// line, which runs the same generation without a window. RunProgram reads the line once and
// runs the mode it asks for.
#include "app/CommandLine.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Makes room for descriptors in the process's table while the process still has one thread. A
// run holds a few hundred folders open at times, and the kernel grows the table of a process of
// several threads only after waiting for a grace period of its own, all threads at work: that
// stalled a run over /usr/share by 20 ms. Grown now, the table need not grow then.
void reserve_descriptors()
{
    struct rlimit files {
    };
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < 2)
        return;
    int last = int(std::min<rlim_t>(files.rlim_cur, 1024) - 1);
    int any = open("/", O_PATH | O_CLOEXEC);
    if (any < 0)
        return;
    // The lowest free descriptor from `last` on: one in use is never touched.
    int far = fcntl(any, F_DUPFD_CLOEXEC, last);
    if (far >= 0)
        close(far);
    close(any);
}

} // namespace

int main(int argc, char** argv)
{
    reserve_descriptors();
    return RunProgram(argc, argv);
}
