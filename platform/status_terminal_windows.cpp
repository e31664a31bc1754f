// The console's branch: the line is written into the screen buffer at the
// start of the cursor's row with the console's own calls, which leave the
// cursor where it is (and know nothing of escape sequences, which older
// consoles would print); erasing fills the cells it took with spaces.
#include "platform/status_terminal.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace {

HANDLE errorHandle() {
  return GetStdHandle(STD_ERROR_HANDLE);
}

// The start of the cursor's row, where the line is.
bool lineStart(COORD& at) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(errorHandle(), &info) == 0) return false;
  at.X = 0;
  at.Y = info.dwCursorPosition.Y;
  return true;
}

void fillSpaces(COORD from, std::size_t count) {
  if (count == 0) return;
  DWORD done = 0;
  (void)FillConsoleOutputCharacterA(errorHandle(), ' ', static_cast<DWORD>(count), from, &done);
}

}  // namespace

bool statusLineAllowed() {
  // Only a console has a console mode (_isatty also says yes for NUL).
  DWORD mode = 0;
  if (GetConsoleMode(errorHandle(), &mode) == 0) return false;
  const DWORD out = GetFileType(GetStdHandle(STD_OUTPUT_HANDLE));
  // A pipe (findstr, more) may print to the same console behind the line.
  return out == FILE_TYPE_DISK || out == FILE_TYPE_CHAR;
}

bool statusTerminalInForeground() {
  // A console has no foreground group to ask about: a run started with
  // "start /b" shares it with cmd and cannot tell.
  return true;
}

std::size_t statusTerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(errorHandle(), &info) == 0) return 0;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
  return width > 0 ? static_cast<std::size_t>(width) : 0;
}

void drawStatusText(const std::string& text, std::size_t shown) {
  COORD at{};
  if (!lineStart(at)) return;
  DWORD done = 0;
  (void)WriteConsoleOutputCharacterA(errorHandle(), text.data(), static_cast<DWORD>(text.size()),
                                     at, &done);
  if (shown > text.size()) {
    // The cells past the new text, which may lie on the rows below.
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(errorHandle(), &info) == 0) return;
    const std::size_t width = static_cast<std::size_t>(std::max<SHORT>(info.dwSize.X, 1));
    const std::size_t end = text.size();
    COORD from = at;
    from.Y = static_cast<SHORT>(at.Y + end / width);
    from.X = static_cast<SHORT>(end % width);
    fillSpaces(from, shown - end);
  }
}

void eraseStatusText(std::size_t shown) {
  COORD at{};
  if (lineStart(at)) fillSpaces(at, shown);
}
