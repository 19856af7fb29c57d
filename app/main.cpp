// Murvatek: publishes a folder tree as static HTML index pages.
//
// Without a mode the program is its window; --generate and the other modes are its command
// line, which runs the same generation without a window.
#include "app/CommandLine.h"
#include "app/Murvatek.h"

int main(int argc, char** argv)
{
    if (WantsWindow(argc, argv))
        return RunWindowProgram(argc, argv);
    return RunCommandLine(argc, argv);
}
