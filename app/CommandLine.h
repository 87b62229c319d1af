// The client's command line: --help and --version, answered without a display (before
// the window system starts). The client takes no other options: dbconfig.ini holds its
// configuration.
#pragma once

namespace tavrino {

// Whether the arguments ask for the help or the version text.
bool asksForInformation(int argc, char* argv[]);

// Prints the help or the version text to standard output and returns the exit code;
// an unknown option gets its error on standard error and exit code 1.
int printInformation(int argc, char* argv[]);

} // namespace tavrino
