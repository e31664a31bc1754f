// The status line a run shows on a terminal, seen from outside: the
// program runs as the job of a small shell in a session of its own on a
// pseudo-terminal, whose bytes are replayed as a terminal that rewraps its
// rows on a resize would show them. The report must read exactly as it does
// off a terminal, every line of it whole on the screen; the status line
// must have been there while the files were in flight, fit the terminal's
// width, and be gone at the end, also after a resize or a stop by a
// signal; it is not drawn at all where a pipe's reader shares the terminal
// or while the job is in the background. The pace is 0 throughout, so the
// line is drawn as each file starts, opens and finishes, whatever the
// machine's speed; a test that acts in the middle of a run first holds it,
// by stopping the terminal's output as Ctrl-S does once the line is on the
// screen: the program can then write nothing more, nor end, until output
// goes on.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

namespace {

using wave_test::WaveBytes;

// What the screen holds: the finished lines, then the line the cursor is on,
// each as one logical line however many rows it wraps over.
struct Screen {
  std::vector<std::string> lines;
  std::string current;
};

// A terminal of rows of a given width that wraps long lines and rewraps
// them when its width changes, keeping the cursor at its place in the text,
// as most terminal emulators do. Carriage return, line feed, "erase to the
// end of the line" (ESC [ K) and "erase to the end of the screen" (ESC [ J)
// are all the program may send; any other control byte is kept as it is,
// so that it shows up in a comparison.
class TerminalScreen {
 public:
  explicit TerminalScreen(std::size_t width) : width_(width) {}

  void feed(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const char c = bytes[i];
      if (c == '\r') {
        column_ = 0;
        pendingWrap_ = false;
      } else if (c == '\n') {
        if (++row_ == rows_.size()) rows_.emplace_back();
        pendingWrap_ = false;
      } else if (c == '\x1b' &&
                 (bytes.compare(i, 3, "\x1b[K") == 0 || bytes.compare(i, 3, "\x1b[J") == 0)) {
        Row& here = rows_[row_];
        if (here.text.size() > column_) here.text.resize(column_);
        if (bytes[i + 2] == 'J') {
          here.wrapped = false;
          rows_.resize(row_ + 1);
        }
        pendingWrap_ = false;
        i += 2;
      } else {
        put(c);
      }
    }
  }

  void resize(std::size_t width) {
    // The logical lines, and the cursor as a line and an offset in it.
    std::vector<std::string> logical(1);
    std::size_t cursorLine = 0;
    std::size_t cursorOffset = 0;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      if (r == row_) {
        cursorLine = logical.size() - 1;
        cursorOffset = logical.back().size() + (pendingWrap_ ? column_ + 1 : column_);
      }
      std::string text = rows_[r].text;
      if (rows_[r].wrapped) text.resize(width_, ' ');
      logical.back() += text;
      if (!rows_[r].wrapped && r + 1 < rows_.size()) logical.emplace_back();
    }
    width_ = width;
    rows_.clear();
    for (std::size_t l = 0; l < logical.size(); ++l) {
      const std::string& text = logical[l];
      const std::size_t first = rows_.size();
      for (std::size_t at = 0; at == 0 || at < text.size(); at += width_)
        rows_.push_back(Row{text.substr(at, width_), at + width_ < text.size()});
      if (l == cursorLine) {
        const std::size_t rowsOfLine = rows_.size() - first;
        row_ = first + std::min(cursorOffset / width_, rowsOfLine - 1);
        column_ = std::min(cursorOffset - (row_ - first) * width_, width_ - 1);
        pendingWrap_ = cursorOffset - (row_ - first) * width_ >= width_;
      }
    }
  }

  [[nodiscard]] Screen screen() const {
    Screen screen;
    std::string line;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      std::string text = rows_[r].text;
      if (rows_[r].wrapped) text.resize(width_, ' ');
      line += text;
      if (rows_[r].wrapped && r + 1 < rows_.size()) continue;
      // The cursor's line is the current one, wherever its row is.
      bool cursorHere = false;
      for (std::size_t back = r + 1; back-- > 0;) {
        if (back == row_) cursorHere = true;
        if (back == 0 || !rows_[back - 1].wrapped) break;
      }
      (cursorHere ? screen.current : screen.lines.emplace_back()) = line;
      line.clear();
    }
    return screen;
  }

 private:
  struct Row {
    std::string text;
    bool wrapped = false;  // the line goes on on the next row
  };

  void put(char c) {
    if (pendingWrap_) {
      rows_[row_].wrapped = true;
      if (++row_ == rows_.size()) rows_.emplace_back();
      column_ = 0;
      pendingWrap_ = false;
    }
    std::string& text = rows_[row_].text;
    if (text.size() <= column_) text.resize(column_ + 1, ' ');
    text[column_] = c;
    if (column_ + 1 == width_)
      pendingWrap_ = true;
    else
      ++column_;
  }

  std::size_t width_;
  std::vector<Row> rows_{1};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool pendingWrap_ = false;  // the last column is written: the next character wraps
};

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// Every text the status line drew: what follows each "back to the start,
// erase to the end of the screen" up to the carriage return that takes the
// cursor back to its start (a report line ends with "\r\n" instead).
std::vector<std::string> drawings(const std::string& bytes) {
  std::vector<std::string> out;
  const std::string erase = "\r\x1b[J";
  for (std::size_t at = bytes.find(erase); at != std::string::npos;
       at = bytes.find(erase, at + 1)) {
    const std::size_t from = at + erase.size();
    const std::size_t end = bytes.find('\r', from);
    if (end == std::string::npos || end == from || bytes.compare(end, 2, "\r\n") == 0) continue;
    out.push_back(bytes.substr(from, end - from));
  }
  return out;
}

bool showsStatusLine(const Screen& screen) {
  return screen.current.find(" done") != std::string::npos;
}

// Where the program's standard output goes.
enum class Output { terminal, file, pipeToTerminal };

struct Launch {
  Output output = Output::terminal;
  fs::path outFile;         // for Output::file
  bool background = false;  // started outside the terminal's foreground group
  unsigned short columns = 100;
  const char* pace = "0";  // PELMORA_STATUS_PACE, nullptr for the default
};

// A session on a fresh pseudo-terminal, led by a small shell (a child of
// the test) that runs the program with one worker as a job of its own and
// moves it between the foreground and the background on the test's word.
class TerminalSession {
 public:
  TerminalSession(const std::vector<std::string>& args, const fs::path& workDir,
                  const Launch& launch)
      : screen_(launch.columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slaveName_ = ptsname(master_);
    int commands[2];
    int answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) return;
    std::vector<std::string> argv = launchWords(programPath(), args);
    shell_ = fork();
    if (shell_ == 0) {
      close(commands[1]);
      close(answers[0]);
      close(master_);
      runShell(argv, workDir, launch, commands[0], answers[1]);
    }
    close(commands[0]);
    close(answers[1]);
    commands_ = commands[1];
    answers_ = answers[0];
    if (read(answers_, &program_, sizeof program_) != sizeof program_) program_ = -1;
  }
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;
  ~TerminalSession() {
    if (shell_ > 0) (void)finish();
    if (master_ >= 0) close(master_);
  }

  [[nodiscard]] bool started() const { return program_ > 0; }
  [[nodiscard]] pid_t program() const { return program_; }
  [[nodiscard]] const std::string& bytes() const { return bytes_; }
  [[nodiscard]] Screen screen() {
    catchUp();
    return screen_.screen();
  }

  // Waits for more bytes; false once every holder has closed the terminal.
  bool readSome() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(got));
        return true;
      }
      if (got < 0 && errno == EINTR) continue;
      return false;
    }
  }

  // Reads until the screen shows what ready looks for, then stops the
  // terminal's output and reads what was written before: if it still
  // shows, the program is held there, and true. False if the terminal was
  // closed first.
  bool holdWhen(const std::function<bool(const Screen&)>& ready) {
    for (;;) {
      if (ready(screen())) {
        held_ = open(slaveName_.c_str(), O_RDWR | O_NOCTTY);
        if (held_ < 0 || tcflow(held_, TCOOFF) != 0) return false;
        drain();
        if (ready(screen())) return true;
        resume();
      }
      if (!readSome()) return false;
    }
  }
  // Lets the terminal's output go on.
  void resume() {
    if (held_ < 0) return;
    (void)tcflow(held_, TCOON);
    close(held_);
    held_ = -1;
  }

  // A new width, as a terminal window narrowed by its user; the bytes read
  // until now were shown at the old one.
  void resize(unsigned short columns) {
    catchUp();
    screen_.resize(columns);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = columns;
    (void)ioctl(master_, TIOCSWINSZ, &size);
  }

  // Tells the shell: 's' stops the job as Ctrl-Z does, 'b' continues it in
  // the background, 'f' gives it the terminal and continues it. True when
  // done ('s' is false when the job had ended instead). Every byte the job
  // wrote before a stop has been read when 's' returns.
  bool tell(char command) {
    char answer = 0;
    if (write(commands_, &command, 1) != 1 || read(answers_, &answer, 1) != 1) return false;
    if (command == 's' && answer == 'y') drain();
    return answer == 'y';
  }

  // Reads to the end and returns the program's status as a shell gives it:
  // its exit status, or 128 and the signal that ended it.
  int finish() {
    resume();
    if (commands_ >= 0) close(commands_);
    commands_ = -1;
    while (readSome()) {
    }
    int raw = 0;
    if (shell_ > 0) waitpid(shell_, &raw, 0);
    shell_ = -1;
    if (answers_ >= 0) close(answers_);
    answers_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

 private:
  // Every byte the terminal holds for reading now, without waiting: a read
  // that finds none first lets the terminal hand over what it still moves.
  void drain() {
    const int flags = fcntl(master_, F_GETFL);
    (void)fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    while (readSome()) {
    }
    (void)fcntl(master_, F_SETFL, flags);
  }

  void catchUp() {
    screen_.feed(bytes_.substr(fed_));
    fed_ = bytes_.size();
  }

  [[noreturn]] void runShell(std::vector<std::string>& argv, const fs::path& workDir,
                             const Launch& launch, int commands, int answers) {
    setsid();
    const int slave = open(slaveName_.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = launch.columns;
    ioctl(slave, TIOCSWINSZ, &size);
    // A shell that hands the terminal to a job and takes it back.
    signal(SIGTTOU, SIG_IGN);
    int go[2];
    int toTerminal[2] = {-1, -1};
    if (pipe(go) != 0) _exit(126);
    if (launch.output == Output::pipeToTerminal && pipe(toTerminal) != 0) _exit(126);
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      signal(SIGTTOU, SIG_DFL);
      int out = slave;
      if (launch.output == Output::file)
        out = open(launch.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (launch.output == Output::pipeToTerminal) out = toTerminal[1];
      if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(slave, STDERR_FILENO) < 0) _exit(126);
      char byte = 0;
      close(go[1]);
      if (read(go[0], &byte, 1) != 1) _exit(126);
      if (chdir(workDir.c_str()) != 0) _exit(126);
      setenv("PELMORA_THREADS", "1", 1);
      if (launch.pace != nullptr)
        setenv("PELMORA_STATUS_PACE", launch.pace, 1);
      else
        unsetenv("PELMORA_STATUS_PACE");
      for (int fd = 3; fd < 64; ++fd) close(fd);
      execv(pointers[0], pointers.data());
      _exit(127);
    }
    setpgid(job, job);
    pid_t reader = -1;
    if (launch.output == Output::pipeToTerminal) {
      // The pipe's reader, in the job's group as a shell's pipeline is:
      // it copies the report to the same terminal, as grep or tee would.
      reader = fork();
      if (reader == 0) {
        close(toTerminal[1]);
        char buffer[4096];
        for (ssize_t got; (got = read(toTerminal[0], buffer, sizeof buffer)) > 0;)
          if (write(slave, buffer, static_cast<std::size_t>(got)) != got) break;
        _exit(0);
      }
      setpgid(reader, job);
      close(toTerminal[0]);
      close(toTerminal[1]);
    }
    if (!launch.background) tcsetpgrp(slave, job);
    close(go[0]);
    if (write(go[1], "g", 1) != 1 || write(answers, &job, sizeof job) != sizeof job) _exit(126);
    close(go[1]);
    int status = 0;
    bool ended = false;
    for (char command; read(commands, &command, 1) == 1;) {
      char answer = 'y';
      if (command == 's') {
        kill(-job, SIGTSTP);
        if (ended || waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) {
          ended = true;
          answer = 'n';
        }
      } else {
        tcsetpgrp(slave, command == 'f' ? job : getpgrp());
        kill(-job, SIGCONT);
      }
      if (write(answers, &answer, 1) != 1) break;
    }
    if (!ended) waitpid(job, &status, 0);
    if (reader > 0) waitpid(reader, nullptr, 0);
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  int master_ = -1;
  std::string slaveName_;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  int commands_ = -1;
  int answers_ = -1;
  int held_ = -1;  // the test's own hold on the terminal while its output is stopped
  std::string bytes_;
  TerminalScreen screen_;
  std::size_t fed_ = 0;
};

// Sparse WAV files of silence, converted with one worker at an awkward
// ratio: files that take a while, yet cost no disk for the sources and
// little for the 8-bit mono results. With the pace at 0 the status line is
// drawn as each file starts and finishes, so it shows on a fast machine as
// on a slow one; the size only keeps each file in flight well beyond the
// moment it is drawn. Under the sanitizers the conversion is some ten
// (AddressSanitizer) to eighty (ThreadSanitizer) times slower, and a
// fraction of the samples takes as long.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kNativeDataBytes = 1'000'000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kNativeDataBytes = 5'000'000;
#else
constexpr std::uint32_t kNativeDataBytes = 40'000'000;
#endif
// Under an emulator, some twenty to forty times slower, a twentieth.
const std::uint32_t kDataBytes = programIsEmulated() ? kNativeDataBytes / 20 : kNativeDataBytes;
const std::vector<std::string> kSlowArgs{"-s",    "in", "-d", "out", "-r",
                                         "44101", "-b", "8",  "-c",  "1"};

class ProgramStatusLine : public ProgramTest {
 protected:
  // Writes the three files and returns the report of a run off a terminal.
  std::string writeSlowTree() {
    for (const char* name : {"in/a.wav", "in/b.wav", "in/c.wav"}) {
      WaveBytes header;
      header.riff(kDataBytes + 36).id("fmt ").u32(16);
      header.u16(1).u16(2).u32(44100).u32(44100 * 4).u16(4).u16(16);
      header.id("data").u32(kDataBytes);
      tree.write(std::string("work/") + name, header.bytes);
      fs::resize_file(tree.at(std::string("work/") + name), 44 + std::uintmax_t{kDataBytes});
    }
    const ProgramOutcome plain = run(kSlowArgs, "work", "PELMORA_THREADS=1 ");
    EXPECT_EQ(plain.status, 0);
    // Off a terminal a run writes nothing on standard error.
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(splitLines(plain.out).size(), 6u) << plain.out;
    fs::remove_all(tree.at("work/out"));
    return plain.out;
  }

  // A launch whose report goes into a file beside the work directory.
  Launch reportIntoFile() {
    Launch launch;
    launch.output = Output::file;
    launch.outFile = tree.at("stdout-file.txt");
    return launch;
  }

  // Every byte the terminal receives from a whole run, which must end
  // with status 0.
  std::string terminalBytesOfRun(const Launch& launch,
                                 const std::vector<std::string>& args = kSlowArgs) {
    TerminalSession session(args, tree.at("work"), launch);
    EXPECT_TRUE(session.started());
    EXPECT_EQ(session.finish(), 0);
    return session.bytes();
  }

  static std::string onTerminal(const std::string& report) {
    std::string out;
    for (const std::string& line : splitLines(report)) out += line + "\r\n";
    return out;
  }
};

}  // namespace

TEST_F(ProgramStatusLine, ShowsWhileFilesAreInFlightAndNeverBreaksAReportLine) {
  const std::string plain = writeSlowTree();
  const std::vector<std::string> report = splitLines(plain);
  struct Case {
    const char* what;
    bool outputOnTerminal;
    unsigned short columns;
  };
  for (const Case& c : {Case{"report and status line on one terminal", true, 100},
                        Case{"report into a file, status line on the terminal", false, 100},
                        // The compact form, and no line that wraps.
                        Case{"a terminal narrower than the status line", false, 30}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tree.at("work/out"));
    Launch launch;
    launch.output = c.outputOnTerminal ? Output::terminal : Output::file;
    launch.outFile = tree.at("stdout-file.txt");
    launch.columns = c.columns;
    TerminalSession session(kSlowArgs, tree.at("work"), launch);
    ASSERT_TRUE(session.started());
    ASSERT_EQ(session.finish(), 0);
    const std::string& bytes = session.bytes();
    EXPECT_NE(bytes.find(" in flight"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(" done"), std::string::npos) << bytes;
    const Screen screen = session.screen();
    // Erased at the end: the cursor stands on an empty line.
    EXPECT_EQ(screen.current, "");
    if (c.outputOnTerminal) {
      // The terminal turns each '\n' into "\r\n"; each line reached it in
      // one piece, and the screen holds the report and nothing else.
      for (const std::string& line : report)
        EXPECT_NE(bytes.find(line + "\r\n"), std::string::npos) << line;
      EXPECT_EQ(screen.lines, report);
    } else {
      EXPECT_EQ(tree.readText("stdout-file.txt"), plain);
      EXPECT_TRUE(screen.lines.empty()) << bytes;
    }
    // Every drawing fits in the terminal's width.
    const std::vector<std::string> drawn = drawings(bytes);
    for (const std::string& text : drawn) EXPECT_LT(text.size(), c.columns) << text;
    if (c.columns < 100) continue;
    // The bytes are counted as they are really read: opening the last file
    // (its size is known from then on) adds its header, not its samples.
    const std::string lastFile = "2 files done, 1 in flight";
    std::vector<double> lastFileRead;  // in MB, as it started and as it opened
    for (const std::string& text : drawn) {
      const std::size_t read = text.find("; read ");
      if (!text.starts_with(lastFile) || read == std::string::npos || lastFileRead.size() == 2u)
        continue;
      const bool opened = text.compare(lastFile.size(), 10, ", largest ") == 0;
      if (opened == lastFileRead.empty()) continue;
      std::size_t digits = 0;
      const double megabytes = std::stod(text.substr(read + 7), &digits);
      if (text.compare(read + 7 + digits, 3, " MB") == 0) lastFileRead.push_back(megabytes);
    }
    ASSERT_EQ(lastFileRead.size(), 2u) << bytes;
    EXPECT_LT(lastFileRead[1] - lastFileRead[0], 1.0) << bytes;
  }
}

TEST_F(ProgramStatusLine, IsNotDrawnWhereAPipesReaderWritesToTheSameTerminal) {
  // pelmora ... | grep, or | tee: grep prints after the line was redrawn.
  const std::string plain = writeSlowTree();
  Launch launch;
  launch.output = Output::pipeToTerminal;
  EXPECT_EQ(terminalBytesOfRun(launch), onTerminal(plain));
}

TEST_F(ProgramStatusLine, IsDrawnOnlyWhileTheJobIsInTheForeground) {
  const std::string plain = writeSlowTree();
  {
    SCOPED_TRACE("started in the background: pelmora ... > log &");
    Launch launch = reportIntoFile();
    launch.background = true;
    EXPECT_EQ(terminalBytesOfRun(launch), "");
    EXPECT_EQ(tree.readText("stdout-file.txt"), plain);
  }
  fs::remove_all(tree.at("work/out"));
  {
    SCOPED_TRACE("Ctrl-Z, bg, and later fg");
    TerminalSession session(kSlowArgs, tree.at("work"), reportIntoFile());
    ASSERT_TRUE(session.started());
    // Stopped once the first file is open, long before its next drawing
    // (at its end), as a user's Ctrl-Z comes in the middle of a file.
    while (session.screen().current.find(", largest ") == std::string::npos)
      ASSERT_TRUE(session.readSome());
    ASSERT_TRUE(session.tell('s'));
    const std::size_t stopped = session.bytes().size();
    const std::size_t linesThen = splitLines(tree.readText("stdout-file.txt")).size();
    ASSERT_TRUE(session.tell('b'));
    // In the background until it has finished a file and gone on.
    while (splitLines(tree.readText("stdout-file.txt")).size() == linesThen)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(session.tell('s'));
    EXPECT_EQ(session.bytes().substr(stopped), "");
    const std::size_t back = session.bytes().size();
    ASSERT_TRUE(session.tell('f'));
    ASSERT_EQ(session.finish(), 0);
    // Drawn again in the foreground, and erased at the end.
    EXPECT_NE(session.bytes().find(" in flight", back), std::string::npos) << session.bytes();
    EXPECT_EQ(session.screen().current, "");
    EXPECT_EQ(tree.readText("stdout-file.txt"), plain);
  }
}

TEST_F(ProgramStatusLine, ANarrowedTerminalKeepsNoFragmentOfTheLine) {
  const std::string plain = writeSlowTree();
  Launch launch;
  launch.output = Output::terminal;
  TerminalSession session(kSlowArgs, tree.at("work"), launch);
  ASSERT_TRUE(session.started());
  // The wide form is on the screen when the window is narrowed to less
  // than half of it, and the terminal rewraps it over three rows.
  ASSERT_TRUE(session.holdWhen(
      [](const Screen& screen) { return showsStatusLine(screen) && screen.current.size() > 60; }));
  const std::size_t before = session.bytes().size();
  session.resize(30);
  session.resume();
  ASSERT_EQ(session.finish(), 0);
  const Screen screen = session.screen();
  EXPECT_EQ(screen.lines, splitLines(plain)) << session.bytes();
  EXPECT_EQ(screen.current, "");
  for (const std::string& drawn : drawings(session.bytes().substr(before)))
    EXPECT_LT(drawn.size(), 30u) << drawn;
}

TEST_F(ProgramStatusLine, AStopBySignalErasesTheLine) {
  writeSlowTree();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    fs::remove_all(tree.at("work/out"));
    TerminalSession session(kSlowArgs, tree.at("work"), reportIntoFile());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.holdWhen(showsStatusLine));
    ASSERT_EQ(kill(session.program(), signal), 0);
    session.resume();
    EXPECT_EQ(session.finish(), 128 + signal);
    const Screen screen = session.screen();
    EXPECT_EQ(screen.current, "") << session.bytes();
    EXPECT_TRUE(screen.lines.empty()) << session.bytes();
  }
}

TEST_F(ProgramStatusLine, AShortRunShowsNone) {
  tree.write("work/in/a.wav", wave_test::canonicalWave(8000, 16, 1, wave_test::samples(800)));
  const ProgramOutcome plain = run({"-s", "in", "-d", "out-plain"});
  ASSERT_EQ(plain.status, 0);
  Launch launch;
  launch.pace = nullptr;
  EXPECT_EQ(terminalBytesOfRun(launch, {"-s", "in", "-d", "out"}), onTerminal(plain.out));
}
