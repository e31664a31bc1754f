#include "platform/status_line.h"

#include <mutex>
#include <utility>

namespace {

// The terminal's width when it cannot be told.
constexpr std::size_t kFallbackColumns = 80;

// Columns the line may take: one less than the terminal is wide, since a
// line that fills the last column leaves the cursor waiting to wrap on
// some terminals.
std::size_t usableColumns() {
  const std::size_t width = statusTerminalColumns();
  return width > 1 ? width - 1 : kFallbackColumns - 1;
}

// The line being shown, for the stop on a signal; guarded by liveLock,
// which is taken before any line's own lock.
std::mutex liveLock;
StatusLine* liveLine = nullptr;

}  // namespace

void StatusLine::start(Render render, std::chrono::milliseconds delay,
                       std::chrono::milliseconds period) {
  render_ = std::move(render);
  delay_ = delay;
  period_ = period;
  {
    const std::lock_guard<std::mutex> live(liveLock);
    liveLine = this;
  }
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
    const std::lock_guard<std::mutex> live(liveLock);
    if (liveLine == this) liveLine = nullptr;
  }
  {
    const MutexLock guard(lock_);
    end();
  }
  wake_.notify_all();
  if (timer_.joinable()) timer_.join();
}

void StatusLine::end() {
  stopping_ = true;
  erase();
}

void eraseStatusLineForStop() {
  const std::lock_guard<std::mutex> live(liveLock);
  if (liveLine == nullptr) return;
  const MutexLock guard(liveLine->lock_);
  liveLine->end();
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
  const std::size_t columns = usableColumns();
  std::string text = render_(columns);
  if (text.size() > columns) text.resize(columns);
  // A terminal narrowed since the line was drawn may have rewrapped it: it
  // is drawn again, even with the same text.
  if (text == shown_ && columns == shownColumns_) return;
  if (text.empty()) {
    erase();
    return;
  }
  // Asked last, just before the write, so that a job sent to the
  // background meanwhile is seen there.
  if (!statusTerminalInForeground()) {
    // In the background the shell owns the screen: nothing is written, not
    // even an erase, and what was shown is left to it.
    shown_.clear();
    return;
  }
  drawStatusText(text, shown_.size());
  shown_ = std::move(text);
  shownColumns_ = columns;
}

void StatusLine::erase() {
  if (shown_.empty()) return;
  if (statusTerminalInForeground()) eraseStatusText(shown_.size());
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
