/*
 * Both conversions ask the system for the length first, then fill a string of exactly that size;
 * longPathForm builds on wideFromUtf8 and falls back to the merely widened path when no absolute
 * one can be had.
 */
#include "platform/windows_text.h"

#include <windows.h>

#include <climits>

std::string utf8FromWide(std::wstring_view text) {
  // The system calls take an int length and reject 0, so empty and oversized text both give an
  // empty string.
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

std::wstring wideFromUtf8(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, out.data(), needed);
  return out;
}

namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::wstring longPathForm(std::string_view utf8Path) {
  std::wstring wide = wideFromUtf8(utf8Path);
  if (wide.empty() || startsWith(wide, L"\\\\?\\") || startsWith(wide, L"\\\\.\\")) return wide;
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  // needed counts the terminating null and a successful length does not; needed or more means the
  // result no longer fitted.
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  // A reserved device name ("nul", "con") comes back as \\.\nul.
  if (full.size() < kLongPathFrom) return wide;
  // Tested again because //?/C:/x passes the first test and gains its backslashes only in
  // GetFullPathNameW.
  if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

unsigned useUtf8Console() {
  const UINT previous = GetConsoleOutputCP();
  // Also 0 when the console is already UTF-8, so restoreConsole has nothing to undo.
  if (previous == 0 || previous == CP_UTF8) return 0;
  return SetConsoleOutputCP(CP_UTF8) ? previous : 0;
}

void restoreConsole(unsigned codePage) {
  if (codePage != 0) SetConsoleOutputCP(codePage);
}
