#include "platform/status_line.h"

#include <algorithm>
#include <iostream>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

// Columns the line may take: one less than the terminal is wide, since a
// line that fills the last column wraps on some terminals, and a wrapped
// line cannot be erased by returning to its start.
std::size_t usableColumns() {
  constexpr std::size_t kFallback = 80;
#if defined(_WIN32)
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) == 0) return kFallback - 1;
  const int width = info.srWindow.Right - info.srWindow.Left + 1;
#else
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return kFallback - 1;
  const int width = size.ws_col;
#endif
  return width > 1 ? static_cast<std::size_t>(width) - 1 : kFallback - 1;
}

}  // namespace

bool standardErrorIsTerminal() {
#if defined(_WIN32)
  // _isatty also says yes for NUL; only a console has a console mode.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

void StatusLine::start(Render render, std::chrono::milliseconds delay,
                       std::chrono::milliseconds period) {
  render_ = std::move(render);
  delay_ = delay;
  period_ = period;
  if (period_.count() > 0) {
    timer_ = std::thread([this] { run(); });
    return;
  }
  const MutexLock guard(lock_);
  showing_ = true;
}

void StatusLine::refresh() {
  const MutexLock guard(lock_);
  draw();
}

void StatusLine::stop() {
  {
    const MutexLock guard(lock_);
    stopping_ = true;
    erase();
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

void StatusLine::run() {
  MutexLock guard(lock_);
  if (waitForStop(guard, delay_)) return;
  showing_ = true;
  do {
    draw();
  } while (!waitForStop(guard, period_));
}

bool StatusLine::waitForStop(MutexLock& held, std::chrono::milliseconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  while (!stopping_)
    if (!held.waitUntil(wake_, deadline)) return stopping_;
  return true;
}

void StatusLine::draw() {
  if (!showing_ || stopping_) return;
  std::string text = render_();
  const std::size_t columns = usableColumns();
  if (text.size() > columns) text.resize(columns);
  if (text == shown_) return;
  if (text.empty()) {
    erase();
    return;
  }
#if defined(_WIN32)
  // The console of older Windows knows no escape sequences: a shorter text
  // is padded with spaces over the end of the longer one.
  std::string line = "\r" + text;
  if (shown_.size() > text.size()) line.append(shown_.size() - text.size(), ' ');
#else
  // Back to the first column, the new text, then clear what is left of the
  // old one.
  const std::string line = "\r" + text + "\x1b[K";
#endif
  std::cerr << line << std::flush;
  shown_ = std::move(text);
}

void StatusLine::erase() {
  if (shown_.empty()) return;
#if defined(_WIN32)
  std::cerr << '\r' << std::string(shown_.size(), ' ') << '\r' << std::flush;
#else
  std::cerr << "\r\x1b[K" << std::flush;
#endif
  shown_.clear();
}

StatusLine::Pause::Pause(StatusLine* line) : line_(line) {
  if (line_ == nullptr) return;
  line_->lock_.lock();
  line_->erase();
}

StatusLine::Pause::~Pause() {
  if (line_ == nullptr) return;
  line_->draw();
  line_->lock_.unlock();
}
