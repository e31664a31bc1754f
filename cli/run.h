// The run sequence: parse, check the source, announce, walk, count.
#pragma once

// Returns the process exit status: 0 for a completed run, -1 otherwise.
[[nodiscard]] int runProgram(int argc, const char* const* argv);
