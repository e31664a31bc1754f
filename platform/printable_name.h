// Names and paths as the report prints them. A file name may hold any byte
// but '/' (and on Windows almost any character), so a name with a line end
// in it would split its report line, and one with "\n... Okay" in it could
// forge the line of another file. Every control character is therefore
// written as an escape; every other byte (UTF-8 included) is printed as it
// is, so an ordinary name reads exactly as it is spelt.
#pragma once

#include <string>
#include <string_view>

// text with each byte below 0x20 and the byte 0x7F (DEL) replaced by "\x"
// and two upper-case hex digits: a newline becomes "\x0A", a tab "\x09",
// ESC "\x1B". A backslash itself is left alone, as it is the Windows
// separator; the spelling is for reading, not for turning back.
[[nodiscard]] std::string printableName(std::string_view text);
