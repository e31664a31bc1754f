// Line output for the progress report and the messages: each line goes out
// the moment it is complete, so a watcher (or a log cut short by a crash)
// sees every finished file.
#pragma once

#include <ostream>
#include <string_view>

inline void writeLine(std::ostream& out, std::string_view text) {
  out << text << '\n' << std::flush;
}
