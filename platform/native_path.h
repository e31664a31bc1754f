// Conversions between the program's narrow path strings and
// std::filesystem::path, and the separator rules of the platform. Everything
// that differs between POSIX and Windows in how a path is spelt is here;
// how a file is opened, created and replaced differs in file_access.cpp.
#pragma once

#include <filesystem>
#include <string>

// The native separator: '/' on POSIX, '\' on Windows.
constexpr char kNativeSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

// True for every character the platform takes as a separator ('/' and '\'
// on Windows, '/' alone on POSIX).
[[nodiscard]] bool isSeparator(char c);
// How many leading characters of path name its directory, the last
// separator included; on Windows a drive prefix such as "C:" counts as a
// directory part too, so "C:x.wav" has the part "C:". 0 for a bare name.
[[nodiscard]] std::size_t directoryPartLength(const std::string& path);

// For spelling only (joining, normalising, cutting): the path as written.
[[nodiscard]] std::filesystem::path toPath(const std::string& text);
// False when the name has no UTF-8 spelling (possible on Windows, where
// names are stored in UTF-16).
[[nodiscard]] bool fromPath(const std::filesystem::path& path, std::string& text);

#if defined(_WIN32)
// For every std::filesystem call that reaches the file system (the POSIX
// build passes toPath's spelling as it is): the long-path form (platform/windows_text.h), so that a
// path past the classic 260-character limit is found.
[[nodiscard]] std::filesystem::path toSystemPath(const std::string& text);
// toSystemPath for the queries of what a path leads to (its identity, its
// attributes), so that they find the file however it is spelt: without
// trailing separators, by which a directory is not always found.
[[nodiscard]] std::filesystem::path toIdentityPath(const std::string& text);
#endif
