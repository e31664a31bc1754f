/*
 * Walks the arguments from left to right, looking each one up in a table of rules whose kind
 * decides whether a value follows and how it is stored. Options start from their defaults, and a
 * repeated option with a value overwrites the earlier one. The first argument that cannot be
 * accepted ends the walk with a message. The check for a destination comes after the walk, so
 * options may stand in any order.
 */
#include "cli/command_line.h"

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/line_output.h"

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal digits after optional white space and sign, up to the first
// non-digit; accumulated and negated in wrapping 32-bit arithmetic, so the
// result is the low 32 bits of the number written. No digits give 0.
std::uint32_t readNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isSpace(text[i])) ++i;
  bool negative = false;
  // One sign at most is consumed, so "+-5" stops at the second sign and gives 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint32_t value = 0;
  // "44.1" gives 44 and "4294967297" wraps to 1; "-1" becomes 4294967295 below.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
  return negative ? 0u - value : value;
}

enum class OptionKind { Help, Number, Text, Layered };

// storeValue picks the field by shortName, so a new Number or Text rule also needs a line there,
// or its value is accepted and dropped.
struct OptionRule {
  std::string_view shortName;
  std::string_view longName;
  OptionKind kind;
  std::string_view missingValue;  // the message when the value is absent or empty
};

constexpr OptionRule kOptions[] = {
    {"-h", "--help", OptionKind::Help, ""},
    {"-r", "--rate", OptionKind::Number, "Sampling rate is not specified."},
    {"-b", "--bits", OptionKind::Number, "Bits is not specified."},
    {"-c", "--channel", OptionKind::Number, "Channel is not specified."},
    {"-s", "--src-dir", OptionKind::Text, "Source directory is not specified."},
    {"-d", "--dest-dir", OptionKind::Text, "Destination directory is not specified."},
    {"-p", "--pattern", OptionKind::Text, "Pattern is not specified."},
    {"-l", "--layered", OptionKind::Layered, ""},
};

const OptionRule* findOption(std::string_view argument) {
  for (const OptionRule& rule : kOptions)
    if (argument == rule.shortName || argument == rule.longName) return &rule;
  return nullptr;
}

// The field a valued option sets, by its short name.
void storeValue(std::string_view shortName, std::string_view value, ConvertOptions& options) {
  if (shortName == "-r") options.target.samplingRate = readNumber(value);
  if (shortName == "-b") options.target.bits = readNumber(value);
  if (shortName == "-c") options.target.channels = readNumber(value);
  if (shortName == "-s") options.srcDir = value;
  if (shortName == "-d") options.destDir = value;
  if (shortName == "-p") options.pattern = value;
}

}  // namespace

bool parseCommandLine(int argc, const char* const* argv, ConvertOptions& options) {
  options = ConvertOptions{};
  if (argc <= 1) {
    printUsage();
    return false;
  }
  // Each case moves i itself, by 1 for a flag and by 2 for an option with its value: "-l -d out"
  // steps from 1 to 2 to 4, which is argc.
  for (int i = 1; i < argc;) {
    const std::string_view argument = argv[i];
    // A missing last value reads as empty, so one check covers both. Whatever follows is taken as
    // the value, even another option: "-s -l" makes "-l" the source directory.
    const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
    const OptionRule* rule = findOption(argument);
    if (rule == nullptr) {
      std::string line = "[";
      line.append(argument).append("] Incorrect option.");
      writeLine(std::cerr, line);
      return false;
    }
    switch (rule->kind) {
      case OptionKind::Help:
        printUsage();
        return false;
      case OptionKind::Layered:
        options.flags |= OPT_LAYERED;
        i += 1;
        break;
      case OptionKind::Number:
      case OptionKind::Text:
        if (value.empty()) {
          writeLine(std::cerr, rule->missingValue);
          return false;
        }
        storeValue(rule->shortName, value, options);
        i += 2;
        break;
    }
  }
  // Reached with an empty destDir only when -d was not given, since an empty value is refused in
  // the loop.
  if (options.destDir.empty()) {
    writeLine(std::cerr, "Destination directory is not specified.");
    printUsage();
    return false;
  }
  return true;
}

void printUsage() {
  constexpr std::string_view kLines[] = {
      "<pelmora.exe>",
      "pelmora [OPTIONS...]",
      "",
      "- OPTIONS -",
      "-r, --rate : Specify the bit rate. Example:22050",
      "-b, --bits : Specify the bit/sample. Example:8",
      "-c, --channel : Specify the channel. Example:2",
      "-s, --src-dir : Specify the input directory.",
      "-d, --dest-dir : Specify the output directory.",
      "-p, --pattern : Specify the pattern. Default:*.wav",
      "-l, --layered : Even the sub directory is included to the target.",
      "",
  };
  for (std::string_view line : kLines) writeLine(std::cerr, line);
}
