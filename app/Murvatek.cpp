// Murvatek: publishes a folder tree as static HTML index pages.
//
// Until the window arrives, the program is its command line.
#include "app/CommandLine.h"

int main(int argc, char** argv)
{
    return RunCommandLine(argc, argv);
}
