#include "run_program.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace {

std::string quoted(const std::string& text) {
#ifdef _WIN32
  // The runtime's argument splitting: double quotes, inner quotes escaped
  // with a backslash. Enough for the paths and options the tests use.
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
#else
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
#endif
}

std::string slurp(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

ProgramOutcome runInDirectory(const std::filesystem::path& program,
                              const std::vector<std::string>& args,
                              const std::filesystem::path& workDir,
                              const std::filesystem::path& captureDir,
                              const std::string& shellPrefix) {
  const std::filesystem::path outFile = captureDir / "stdout.txt";
  const std::filesystem::path errFile = captureDir / "stderr.txt";
#ifdef _WIN32
  std::string command = "cd /d " + quoted(workDir.string()) + " && ";
#else
  std::string command = "cd " + quoted(workDir.string()) + " && ";
#endif
  command += shellPrefix + quoted(program.string());
  for (const std::string& arg : args) command.append(" ").append(quoted(arg));
  command.append(" >").append(quoted(outFile.string()));
  command.append(" 2>").append(quoted(errFile.string()));
#ifdef _WIN32
  // cmd.exe strips the outer quotes of a command line that starts with one.
  command = "\"" + command + "\"";
#endif

  ProgramOutcome outcome;
  const int raw = std::system(command.c_str());
#ifdef _WIN32
  outcome.status = raw;
#else
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  outcome.out = slurp(outFile);
  outcome.err = slurp(errFile);
  return outcome;
}
