/*
 * Runs a program to its end with stdout and stderr redirected into two files, then reads those
 * files back into a ProgramOutcome. On Windows runInDirectory hands the arguments to runProcess,
 * which builds one command line for CreateProcessW; elsewhere it joins the words of launchWords
 * into a shell command for std::system. Both ways wait for the child before slurp reads the files.
 * ProgramExec uses the same launchWords without a shell, for a caller that replaces its own
 * process.
 */
#include "tests/run_program.h"

#include <fstream>
#include <iterator>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

namespace {

// Binary mode keeps "\r\n" as written, which normalisedLines needs to judge the line ends. A file
// that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns the line ends the platform's text streams write back into '\n';
// clears allNative when a line ends any other way.
std::string normalisedLines(const std::string& text, bool& allNative) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
#ifdef _WIN32
    // Only a '\r' directly before '\n' is dropped: "a\r\n" becomes "a\n", while a lone '\r' stays
    // in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    // Looks back in text, not in out, because the '\r' was already left out of out.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) allNative = false;
#else
    // Here the '\r' is kept as well as flagged, so a comparison of the text shows it too.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') allNative = false;
#endif
    out += text[i];
  }
  return out;
}

#ifdef _WIN32

// The u8string makes path decode the bytes as UTF-8; a plain narrow string would go through the
// code page.
std::wstring widen(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

// One argument as the runtime's splitting reads it back: in double quotes,
// with the backslashes before a quote (and before the closing quote)
// doubled and the quote itself escaped.
std::wstring quotedArgument(const std::wstring& text) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : text) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: one backslash and a quote become 2 * 1 + 1
    // = 3 backslashes and the quote, while the one in a\b stays single.
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  // Without the doubling, an argument ending in a backslash would escape the closing quote and run
  // into the next argument.
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

HANDLE inheritableFile(const std::filesystem::path& file, bool forWriting) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(file.c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// CreateProcessW with the three standard handles redirected: no shell in
// between, so the arguments reach the program exactly, whatever characters
// they hold, and the exit code arrives whole (-1 stays -1).
int runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::filesystem::path& workDir, const std::filesystem::path& outFile,
               const std::filesystem::path& errFile) {
  // Made absolute against the caller's directory, since the child starts in workDir.
  const std::filesystem::path application = std::filesystem::absolute(program);
  std::wstring commandLine = quotedArgument(application.wstring());
  for (const std::string& arg : args) commandLine += L" " + quotedArgument(widen(arg));

  HANDLE input = inheritableFile(L"NUL", false);
  HANDLE output = inheritableFile(outFile, true);
  HANDLE error = inheritableFile(errFile, true);
  int status = -2;  // no process was started
  if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE &&
      error != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    const std::wstring directory = std::filesystem::absolute(workDir).wstring();
    // CreateProcessW may write into the command line, hence the mutable data(). The TRUE lets the
    // child inherit the three handles.
    if (CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       directory.c_str(), &startup, &process)) {
      WaitForSingleObject(process.hProcess, INFINITE);
      DWORD code = 0;
      if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  }
  for (HANDLE handle : {input, output, error})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return status;
}

#else

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// reopens them: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

#endif

// The emulator's words, compiled in (tests/CMakeLists.txt).
const std::vector<std::string>& emulatorWords() {
  static const std::vector<std::string> words{
#include "program_launcher.inc"
  };
  return words;
}

}  // namespace

std::vector<std::string> launchWords(const std::filesystem::path& program,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> words = emulatorWords();
  words.push_back(program.string());
  words.insert(words.end(), args.begin(), args.end());
  return words;
}

#ifndef _WIN32

bool programIsEmulated() {
  const std::vector<std::string>& emulator = emulatorWords();
  // rfind from position 0 can match only at the start, so this is a prefix test on the file name;
  // the list is empty without an emulator.
  return !emulator.empty() &&
         std::filesystem::path(emulator.front()).filename().string().rfind("qemu-", 0) == 0;
}

std::string addressSpaceLimit(std::uint64_t bytes) {
  if (programIsEmulated()) return "env QEMU_RESERVED_VA=" + std::to_string(bytes) + " ";
  return "prlimit --as=" + std::to_string(bytes) + " ";
}

ProgramExec::ProgramExec(const std::filesystem::path& program, const std::vector<std::string>& args)
    : words_(launchWords(program, args)) {
  // The pointers lead into the strings' own buffers, so words_ must not change from here on.
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

// _exit skips the exit handlers and stdio buffers a forked child shares with its parent's copy.
void ProgramExec::exec() {
  ::execv(pointers_[0], pointers_.data());
  ::_exit(127);
}

#endif

ProgramOutcome runInDirectory(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& workDir,
                              const std::filesystem::path& captureDir,
                              const std::string& shellPrefix) {
  const std::filesystem::path outFile = captureDir / "stdout.txt";
  const std::filesystem::path errFile = captureDir / "stderr.txt";

  ProgramOutcome outcome;
#ifdef _WIN32
  (void)shellPrefix;  // POSIX shell limits only; no Windows test asks for one
  outcome.status = runProcess(program, args, workDir, outFile, errFile);
#else
  std::string command = "cd " + quoted(workDir.string()) + " && ";
  // Left unquoted for the shell to interpret, so the prefix must bring its own trailing space or
  // separator.
  command += shellPrefix;
  for (const std::string& word : launchWords(program, args))
    command.append(quoted(word)).append(" ");
  command.append(">").append(quoted(outFile.string()));
  command.append(" 2>").append(quoted(errFile.string()));
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code; -1 stands for a shell that did not exit
  // normally, as when a signal ends it.
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  // Both calls share one flag that is only ever cleared, so a foreign line end in either stream
  // shows.
  outcome.out = normalisedLines(slurp(outFile), outcome.nativeLineEnds);
  outcome.err = normalisedLines(slurp(errFile), outcome.nativeLineEnds);
  return outcome;
}
