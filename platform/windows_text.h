// The Windows edge of the program's text: every path, argument and output
// line inside the program is UTF-8, and Windows speaks UTF-16. These turn
// one into the other where the program meets the platform (the arguments,
// the file calls) and set the console up to show UTF-8 output. Built for
// Windows only.
#pragma once

#include <string>
#include <string_view>

// Invalid input (a lone surrogate, a broken UTF-8 sequence) becomes U+FFFD
// rather than failing: a name that cannot be spelt can still be reported.
[[nodiscard]] std::string utf8FromWide(std::wstring_view text);
[[nodiscard]] std::wstring wideFromUtf8(std::string_view text);

// Makes the console, if there is one, show our UTF-8 bytes as UTF-8 and
// returns the code page it had, 0 when there is no console.
unsigned useUtf8Console();
// Gives the console back the code page useUtf8Console found; 0 does nothing.
void restoreConsole(unsigned codePage);
