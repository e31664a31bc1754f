// Turns the program's arguments into ConvertOptions, printing the usage text
// or the command-line message on standard error when the run cannot go on.
#pragma once

#include "cli/convert_options.h"

// False when the run must stop; every message has then been printed.
[[nodiscard]] bool parseCommandLine(int argc, const char* const* argv, ConvertOptions& options);
// The usage text, on standard error.
void printUsage();
