// The command line: the same generation run as the window's Go button, without a window.
#pragma once

// Runs the command line and returns the process's exit status: 0 when everything was written and
// read, 1 when something could not be read or written, 2 on bad usage or a source or target
// folder that cannot be used.
int RunCommandLine(int argc, char** argv);

// The usage text, as --help prints it.
const char* CommandLineUsage();
