// The command-line parser against a plain model of the rules the README
// states: each option one argument of its own, spelt exactly; a valued
// option takes the next argument whatever it looks like, and an absent or
// empty value stops the run; -h stops it; a later option overrides an
// earlier one; numbers are read as atoi would, kept as 32-bit patterns; no
// destination stops it. The input is the arguments, split at zero bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line.h"

namespace {

constexpr std::size_t kMaxArguments = 32;

std::uint32_t atoiBits(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos)
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = (value * 10 + static_cast<std::uint64_t>(text[i] - '0')) & 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(negative ? (0x100000000u - value) & 0xFFFFFFFFu : value);
}

bool model(const std::vector<std::string>& args, ConvertOptions& options) {
  options = ConvertOptions{};
  if (args.size() <= 1) return false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") return false;
    if (a == "-l" || a == "--layered") {
      options.flags |= OPT_LAYERED;
      continue;
    }
    const bool valued = a == "-r" || a == "--rate" || a == "-b" || a == "--bits" || a == "-c" ||
                        a == "--channel" || a == "-s" || a == "--src-dir" || a == "-d" ||
                        a == "--dest-dir" || a == "-p" || a == "--pattern";
    if (!valued) return false;
    if (i + 1 >= args.size() || args[i + 1].empty()) return false;
    const std::string& v = args[++i];
    const char letter = a[1] == '-' ? a[2] : a[1];
    switch (letter) {
      case 'r':
        options.target.samplingRate = atoiBits(v);
        break;
      case 'b':
        options.target.bits = atoiBits(v);
        break;
      case 'c':
        options.target.channels = atoiBits(v);
        break;
      case 's':
        options.srcDir = v;
        break;
      case 'd':
        options.destDir = v;
        break;
      case 'p':
        options.pattern = v;
        break;
      default:
        std::abort();
    }
  }
  return !options.destDir.empty();
}

bool same(const ConvertOptions& a, const ConvertOptions& b) {
  return a.target.samplingRate == b.target.samplingRate && a.target.bits == b.target.bits &&
         a.target.channels == b.target.channels && a.srcDir == b.srcDir && a.destDir == b.destDir &&
         a.pattern == b.pattern && a.flags == b.flags;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The usage text and the messages would flood the fuzzer's own output; a
  // stream in a failed state writes nothing.
  std::cerr.setstate(std::ios::badbit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"pelmora"};
  if (size > 0) args.emplace_back();
  for (std::size_t at = 0; at < size && args.size() <= kMaxArguments; ++at) {
    if (data[at] == 0)
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[at]);
  }
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);

  ConvertOptions parsed;
  const bool accepted = parseCommandLine(static_cast<int>(args.size()), argv.data(), parsed);
  ConvertOptions expected;
  if (accepted != model(args, expected)) std::abort();
  if (accepted && !same(parsed, expected)) std::abort();
  return 0;
}
