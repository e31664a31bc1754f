// The Windows entry. wmain (linked with -municode) receives the arguments as
// the runtime split them, in UTF-16, so that no name is squeezed through the
// system's legacy code page on the way in; they reach the program as UTF-8,
// the one encoding it uses everywhere.
#include <string>
#include <vector>

#include "cli/run.h"
#include "platform/stop_signals.h"
#include "platform/windows_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) arguments.push_back(utf8FromWide(argv[i]));
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);

  stopOnSignals();
  const unsigned consoleCodePage = useUtf8Console();
  const int status = runProgram(argc, pointers.data());
  endStopOnSignals();
  restoreConsole(consoleCodePage);
  return status;
}
