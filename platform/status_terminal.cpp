#include "platform/status_terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Straight to the descriptor, in one call where the terminal takes it all:
// standard error's stream is unbuffered, so nothing written through it
// waits behind this.
void writeToTerminal(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a terminal gone: the line is of no use any more
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace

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
// rows a rewrapped line may have taken), the text, and back again: in one
// write, so that a stop (Ctrl-Z) never falls inside a drawing.
void drawStatusText(const std::string& text, std::size_t) {
  writeToTerminal("\r\x1b[J" + text + '\r');
}

void eraseStatusText(std::size_t) {
  writeToTerminal("\r\x1b[J");
}
