// The run sequence: parse, check the source, announce, walk, count.
#pragma once

// Returns the process exit status: 0 for a completed run, -1 when the
// command line was rejected, the source directory is missing or the report
// could not be written to standard output.
[[nodiscard]] int runProgram(int argc, const char* const* argv);
