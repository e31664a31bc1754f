// The Windows edge of the program's text: every path, argument and output
// line inside the program is UTF-8, and Windows speaks UTF-16. These turn
// one into the other where the program meets the platform (the arguments,
// the file calls) and set the console up to show UTF-8 output. Built for
// Windows only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Invalid input (a lone surrogate, a broken UTF-8 sequence) becomes U+FFFD
// rather than failing: a name that cannot be spelt can still be reported.
[[nodiscard]] std::string utf8FromWide(std::wstring_view text);
[[nodiscard]] std::wstring wideFromUtf8(std::string_view text);

// The path as every Windows file-system call is given it. A path of at
// least kLongPathFrom characters, once made absolute, is turned into the
// long-path form: made absolute and normalised first (GetFullPathNameW:
// '/' becomes '\', "." and ".." are resolved), since the prefix turns that
// processing off, then prefixed with \\?\ (a UNC path \\server\share\...
// becomes \\?\UNC\server\share\...). Without it the classic calls
// refuse a path of MAX_PATH (260) characters or more. A shorter path, and
// one already in a device or long-path form, is only widened, so every
// name below the limit is treated exactly as the plain calls treat it.
[[nodiscard]] std::wstring longPathForm(std::string_view utf8Path);
// CreateDirectoryW's own limit (MAX_PATH less room for an 8.3 name),
// the lowest of the classic calls.
inline constexpr std::size_t kLongPathFrom = 248;

// Makes the console, if there is one, show our UTF-8 bytes as UTF-8 and
// returns the code page it had, 0 when there is no console.
unsigned useUtf8Console();
// Gives the console back the code page useUtf8Console found; 0 does nothing.
void restoreConsole(unsigned codePage);
