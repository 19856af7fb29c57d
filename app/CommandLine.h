// The command line: the same generation run as the window's Go button, without a window.
#pragma once

// Runs the command line and returns the process's exit status: 0 on success, 1 when a page or
// picture could not be written, 2 on bad usage.
int RunCommandLine(int argc, char** argv);

// The usage text, as --help prints it.
const char* CommandLineUsage();
