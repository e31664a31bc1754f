// The status line a run shows on a terminal, seen from outside: the
// program runs with its standard error (and in one case its standard output
// too) on a pseudo-terminal, whose bytes are replayed as a terminal would
// show them. The report must read exactly as it does off a terminal, every
// line of it whole on the screen, the status line must have been there
// while the files were in flight and be gone at the end; a run whose
// standard error is not a terminal writes not one byte of it.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

namespace {

using wave_test::WaveBytes;

struct TerminalRun {
  int status = -1;
  std::string terminal;  // every byte the terminal received
};

// Runs the program in workDir with one worker, standard error on a fresh
// pseudo-terminal of the given width and standard output on it too, or into
// outFile when one is given.
TerminalRun runOnTerminal(const std::vector<std::string>& args, const fs::path& workDir,
                          const fs::path& outFile, unsigned short columns = 100) {
  TerminalRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slaveName = ptsname(master);
  ProgramExec program(programPath(), args);

  const pid_t child = fork();
  if (child == 0) {
    // A session of its own, whose controlling terminal the slave becomes.
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = columns;
    ioctl(slave, TIOCSWINSZ, &size);
    const int out =
        outFile.empty() ? slave : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(slave, STDERR_FILENO) < 0) _exit(126);
    if (chdir(workDir.c_str()) != 0) _exit(126);
    setenv("PELMORA_THREADS", "1", 1);
    program.exec();
  }
  // Read until the last holder of the slave has closed it (EIO).
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.terminal.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  close(master);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// What the screen holds after the bytes: the finished lines, then the line
// the cursor is on. Carriage return, line feed and "erase to the end of the
// line" (ESC [ K) are all the program may send; any other control byte is
// kept as it is, so that it shows up in a comparison.
struct Screen {
  std::vector<std::string> lines;
  std::string current;
};

Screen replay(const std::string& bytes) {
  Screen screen;
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      screen.lines.push_back(screen.current);
      screen.current.clear();
      column = 0;
    } else if (c == '\x1b' && bytes.compare(i, 3, "\x1b[K") == 0) {
      screen.current.resize(column);
      i += 2;
    } else {
      if (column < screen.current.size())
        screen.current[column] = c;
      else
        screen.current += c;
      ++column;
    }
  }
  return screen;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

// Sparse WAV files of silence: large enough that converting them with one
// worker at an awkward ratio takes a few seconds (the status line shows
// after about one), yet costing no disk for the sources and little for the
// 8-bit mono results. Under the sanitizers the conversion is some ten
// (AddressSanitizer) to eighty (ThreadSanitizer) times slower, and a
// fraction of the samples takes as long; so it does under qemu-user, some
// twenty to forty times slower.
#if defined(__SANITIZE_THREAD__)
constexpr std::uint32_t kNativeDataBytes = 1'000'000;
#elif defined(__SANITIZE_ADDRESS__)
constexpr std::uint32_t kNativeDataBytes = 5'000'000;
#else
constexpr std::uint32_t kNativeDataBytes = 40'000'000;
#endif
const std::uint32_t kDataBytes = programIsEmulated() ? kNativeDataBytes / 20 : kNativeDataBytes;
const std::vector<std::string> kSlowArgs{"-s",    "in", "-d", "out", "-r",
                                         "44101", "-b", "8",  "-c",  "1"};

class ProgramStatusLine : public ProgramTest {
 protected:
  void writeSlowTree() {
    for (const char* name : {"in/a.wav", "in/b.wav", "in/c.wav"}) {
      WaveBytes header;
      header.riff(kDataBytes + 36).id("fmt ").u32(16);
      header.u16(1).u16(2).u32(44100).u32(44100 * 4).u16(4).u16(16);
      header.id("data").u32(kDataBytes);
      tree.write(std::string("work/") + name, header.bytes);
      fs::resize_file(tree.at(std::string("work/") + name), 44 + std::uintmax_t{kDataBytes});
    }
  }
};

}  // namespace

TEST_F(ProgramStatusLine, ShowsWhileFilesAreInFlightAndNeverBreaksAReportLine) {
  writeSlowTree();
  const ProgramOutcome plain = run(kSlowArgs, "work", "PELMORA_THREADS=1 ");
  ASSERT_EQ(plain.status, 0);
  // Off a terminal a run of seconds writes nothing on standard error.
  EXPECT_EQ(plain.err, "");
  const std::vector<std::string> report = splitLines(plain.out);
  ASSERT_EQ(report.size(), 6u) << plain.out;

  struct Case {
    const char* what;
    bool outputOnTerminal;
    unsigned short columns;
  };
  for (const Case& c : {Case{"report and status line on one terminal", true, 100},
                        Case{"report into a file, status line on the terminal", false, 100},
                        // A line that wraps could not be erased by going
                        // back to its start.
                        Case{"a terminal narrower than the status line", false, 30}}) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tree.at("work/out"));
    const fs::path outFile = c.outputOnTerminal ? fs::path() : tree.at("stdout-file.txt");
    const TerminalRun run = runOnTerminal(kSlowArgs, tree.at("work"), outFile, c.columns);
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.terminal.find(" in flight ("), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" files done, "), std::string::npos) << run.terminal;
    const Screen screen = replay(run.terminal);
    // Erased at the end: the cursor stands on an empty line.
    EXPECT_EQ(screen.current, "");
    if (c.outputOnTerminal) {
      // The terminal turns each '\n' into "\r\n"; each line reached it in
      // one piece, and the screen holds the report and nothing else.
      for (const std::string& line : report)
        EXPECT_NE(run.terminal.find(line + "\r\n"), std::string::npos) << line;
      EXPECT_EQ(screen.lines, report);
    } else {
      EXPECT_EQ(tree.readText("stdout-file.txt"), plain.out);
      EXPECT_TRUE(screen.lines.empty()) << run.terminal;
      // Every drawing of the line fits in the terminal's width.
      std::size_t start = 0;
      for (std::size_t end; (end = run.terminal.find('\r', start)) != std::string::npos;
           start = end + 1) {
        std::string drawn = run.terminal.substr(start, end - start);
        if (drawn.ends_with("\x1b[K")) drawn.resize(drawn.size() - 3);
        EXPECT_LT(drawn.size(), c.columns) << drawn;
      }
    }
  }
}

TEST_F(ProgramStatusLine, AShortRunShowsNone) {
  tree.write("work/in/a.wav", wave_test::canonicalWave(8000, 16, 1, wave_test::samples(800)));
  const ProgramOutcome plain = run({"-s", "in", "-d", "out-plain"});
  ASSERT_EQ(plain.status, 0);
  const TerminalRun run = runOnTerminal({"-s", "in", "-d", "out"}, tree.at("work"), {});
  ASSERT_EQ(run.status, 0);
  std::string expected;
  for (const std::string& line : splitLines(plain.out)) expected += line + "\r\n";
  EXPECT_EQ(run.terminal, expected);
}
