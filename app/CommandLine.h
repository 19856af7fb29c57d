// The program's command line: one reading of it, and the mode it asks for (the window, a
// generation run without a window, help or the version).
#pragma once

class ProgramArguments;

// Reads the command line, runs the mode it asks for and returns the process's exit status: for
// a generation run 0 when everything was written and read, 1 when something could not be read
// or written, 2 on bad usage or a source or target folder that cannot be used.
int RunProgram(int argc, char** argv);

// The mode the arguments ask for: "window", "generate", "help" or "version".
const char* ProgramMode(const ProgramArguments& arguments);

// The usage text, as --help prints it.
const char* CommandLineUsage();
