// Runs a program with arguments in a working directory and collects its
// exit status and both output streams, redirected into files: through the
// shell on POSIX (under the build's emulator, if it has one), through
// CreateProcessW on Windows (where a shell would squeeze the arguments
// through the legacy code page).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct ProgramOutcome {
  int status = -1;  // the exit status as the platform reports it
  // Both streams with their line ends turned into '\n'.
  std::string out;
  std::string err;
  // Every line of both streams ended as the platform's text streams end
  // them: "\r\n" on Windows, "\n" elsewhere.
  bool nativeLineEnds = true;
};

// The status of a run that ends with -1: 255 on POSIX, where only the low
// eight bits reach the parent.
#ifdef _WIN32
constexpr int kRejectedStatus = -1;
#else
constexpr int kRejectedStatus = 255;
#endif

// The words that start program with args: the emulator a Linux
// cross-build's programs run under (CMake's CMAKE_CROSSCOMPILING_EMULATOR,
// compiled in), then the program, then args. The first word is a path for
// execv.
[[nodiscard]] std::vector<std::string> launchWords(const std::filesystem::path& program,
                                                   const std::vector<std::string>& args);

#ifndef _WIN32
// True when the program runs under qemu-user (a cross-build's emulator),
// some twenty to forty times slower than on a processor of its own.
[[nodiscard]] bool programIsEmulated();

// The shell prefix (for runInDirectory) that limits the program's address
// space to bytes: prlimit's, or under qemu-user the emulator's reserve of
// the emulated program's address space, which is what such a limit means
// there (a limit on the emulator's own process counts its translation
// cache too, and the emulator hangs where its own allocations fail).
[[nodiscard]] std::string addressSpaceLimit(std::uint64_t bytes);

// launchWords as execv takes them, made before a fork, so that the child
// has only to call exec.
class ProgramExec {
 public:
  ProgramExec(const std::filesystem::path& program, const std::vector<std::string>& args);
  ProgramExec(const ProgramExec&) = delete;
  ProgramExec& operator=(const ProgramExec&) = delete;
  // Replaces this process by the program (execv); exits with status 127
  // when that fails.
  [[noreturn]] void exec();

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;  // into words_, then a null pointer
};
#endif

// shellPrefix is put before the program in the command line, for a test
// that needs the shell to limit the child (POSIX "ulimit" and the like).
[[nodiscard]] ProgramOutcome runInDirectory(const std::filesystem::path& program,
                                            const std::vector<std::string>& args,
                                            const std::filesystem::path& workDir,
                                            const std::filesystem::path& captureDir,
                                            const std::string& shellPrefix = "");
