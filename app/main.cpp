// Murvatek: publishes a folder tree as static HTML index pages.
//
// Without a mode the program is its window; --generate and the other modes are its command
// line, which runs the same generation without a window. RunProgram reads the line once and
// runs the mode it asks for.
#include "app/CommandLine.h"

int main(int argc, char** argv)
{
    return RunProgram(argc, argv);
}
