#include "platform/status_terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

bool statusLineAllowed() {
  if (isatty(STDERR_FILENO) != 1) return false;
  struct stat out {};
  if (fstat(STDOUT_FILENO, &out) != 0) return false;
  return !S_ISFIFO(out.st_mode) && !S_ISSOCK(out.st_mode) && !S_ISDIR(out.st_mode);
}

bool statusTerminalInForeground() {
  // Fails (-1) where standard error's terminal is not this process's
  // controlling terminal: then no group of this session owns it.
  const pid_t foreground = tcgetpgrp(STDERR_FILENO);
  return foreground != -1 && foreground == getpgrp();
}

std::size_t statusTerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// Back to the row's start, erase from there to the end of the screen (the
// rows a rewrapped line may have taken), the text, and back again.
void drawStatusText(const std::string& text, std::size_t) {
  std::cerr << "\r\x1b[J" << text << '\r' << std::flush;
}

void eraseStatusText(std::size_t) {
  std::cerr << "\r\x1b[J" << std::flush;
}
