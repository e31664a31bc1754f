/*
 * Runs parseCommandLine on tables of argument lists and checks its result, the options it fills
 * and the exact text it prints. Every table goes through parse(), which swaps the buffers of
 * std::cerr and std::cout for the length of the call and hands back what was caught. These buffers
 * belong to the whole process, so each swap is undone before the local stream behind it goes away.
 * The last test does the same by hand for printUsage.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_helpers.h"
#include "tests/usage_text.h"

namespace {

struct Parsed {
  bool ok = false;
  ConvertOptions options;
  std::string err;
  std::string out;
};

// Parses args (the program name is put in front) with both standard streams
// caught.
Parsed parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"pelmora"};
  // The pointers borrow from the strings in args, so they hold only while args lives. No null
  // pointer is added at the end: the count passed to the parser, args plus one, is the only mark
  // of where the list stops.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  std::ostringstream err;
  std::ostringstream out;
  std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
  std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
  Parsed parsed;
  parsed.options.srcDir = "left over";  // the parser must start from the defaults
  parsed.ok = parseCommandLine(static_cast<int>(argv.size()), argv.data(), parsed.options);
  // Put back before returning, since err and out are destroyed with this function and the global
  // streams would be left pointing at dead buffers.
  std::cerr.rdbuf(oldErr);
  std::cout.rdbuf(oldOut);
  parsed.err = err.str();
  parsed.out = out.str();
  return parsed;
}

}  // namespace

// Target is written as rate, bits, channels. Rows that give no -s expect ".", which also shows
// that the "left over" directory planted by parse() was reset.
TEST(CommandLine, AcceptedRunsFillTheOptions) {
  const struct {
    std::vector<std::string> args;
    SoundFormat target;
    const char* srcDir;
    const char* destDir;
    const char* pattern;
    std::uint32_t flags;
  } cases[] = {
      {{"-d", "out"}, {22050, 8, 2}, ".", "out", "*.wav", 0},
      {{"--dest-dir", "o", "--src-dir", "in", "--pattern", "*", "--layered"},
       {22050, 8, 2},
       "in",
       "o",
       "*",
       OPT_LAYERED},
      {{"-r", "44100", "-b", "16", "-c", "1", "-s", "a b", "-d", "c", "-p", "?.WAV", "-l"},
       {44100, 16, 1},
       "a b",
       "c",
       "?.WAV",
       OPT_LAYERED},
      {{"--rate", "8000", "--bits", "24", "--channel", "6", "-d", "o"},
       {8000, 24, 6},
       ".",
       "o",
       "*.wav",
       0},
      // A value is the next argument whatever it looks like.
      {{"-d", "-l"}, {22050, 8, 2}, ".", "-l", "*.wav", 0},
      {{"-s", "-d", "-d", "-s"}, {22050, 8, 2}, "-d", "-s", "*.wav", 0},
      // The later occurrence wins.
      {{"-r", "1", "-d", "a", "-r", "2", "-d", "b"}, {2, 8, 2}, ".", "b", "*.wav", 0},
      {{"-l", "-d", "o", "-l"}, {22050, 8, 2}, ".", "o", "*.wav", OPT_LAYERED},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    SCOPED_TRACE(describe(c.args));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.options.target, c.target);
    EXPECT_EQ(p.options.srcDir, c.srcDir);
    EXPECT_EQ(p.options.destDir, c.destDir);
    EXPECT_EQ(p.options.pattern, c.pattern);
    // Compared whole, not by bit, so -l given twice must leave exactly OPT_LAYERED and nothing
    // else set.
    EXPECT_EQ(p.options.flags, c.flags);
    EXPECT_EQ(p.err, "");
    EXPECT_EQ(p.out, "");
  }
}

// White space and one sign may lead, digits are read up to the first other character, and the
// result is taken modulo 2^32. So 99999999999 less 23 times 4294967296 leaves 1215752191, and -5
// becomes 4294967291. Text without digits there gives 0 and is still accepted.
TEST(CommandLine, NumbersKeepTheLow32BitsOfWhatIsWritten) {
  const struct {
    const char* value;
    std::uint32_t stored;
  } cases[] = {
      {"22050", 22050},
      {"22050Hz", 22050},
      {"12x34", 12},
      {" \t\n\v\f\r7", 7},
      {"+16", 16},
      {"-5", 4294967291u},
      {"-0", 0},
      {"4294967295", 4294967295u},
      {"4294967296", 0},
      {"4294967297", 1},
      {"99999999999", 1215752191u},
      {"-4294967297", 4294967295u},
      {"abc", 0},
      {"-", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"0x10", 0},
      {"007", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The same text goes to each of the three numeric options in a run of its own, so the two
    // fields not named must keep their defaults. The -d is there because a run without a
    // destination is rejected.
    const Parsed rate = parse({"-r", c.value, "-d", "o"});
    const Parsed bits = parse({"--bits", c.value, "-d", "o"});
    const Parsed channels = parse({"-c", c.value, "-d", "o"});
    EXPECT_TRUE(rate.ok && bits.ok && channels.ok);
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(rate.options.target, (SoundFormat{c.stored, 8, 2}));
    EXPECT_EQ(bits.options.target, (SoundFormat{22050, c.stored, 2}));
    EXPECT_EQ(channels.options.target, (SoundFormat{22050, 8, c.stored}));
    EXPECT_EQ(rate.err + bits.err + channels.err, "");
  }
}

// Arguments are taken from left to right and the first that ends the run decides: "-h -x" prints
// the usage, "-x -h" the complaint about -x. A missing destination is noticed only once all
// arguments have been accepted, and then the usage follows the message. An empty list prints the
// usage alone.
TEST(CommandLine, RejectedRunsPrintTheirMessageOnly) {
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{}, kUsage},
      {{"-h"}, kUsage},
      {{"--help"}, kUsage},
      {{"-d", "o", "-r", "1", "-h", "-x"}, kUsage},
      {{"-l"}, std::string("Destination directory is not specified.\n") + kUsage},
      {{"-s", "in", "-r", "8000"},
       std::string("Destination directory is not specified.\n") + kUsage},
      {{"-x"}, "[-x] Incorrect option.\n"},
      {{""}, "[] Incorrect option.\n"},
      {{"--RATE", "8000", "-d", "o"}, "[--RATE] Incorrect option.\n"},
      {{"-D", "o"}, "[-D] Incorrect option.\n"},
      {{"-lr", "8000", "-d", "o"}, "[-lr] Incorrect option.\n"},
      {{"--rate=8000", "-d", "o"}, "[--rate=8000] Incorrect option.\n"},
      {{"-d", "o", "in"}, "[in] Incorrect option.\n"},
      {{"-d", "o", "-x", "-h"}, "[-x] Incorrect option.\n"},
      {{"-d", "o", "-r", "1", "-h"}, kUsage},
  };
  for (const auto& c : cases) {
    const Parsed p = parse(c.args);
    SCOPED_TRACE(describe(c.args));
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.err, c.err);
    EXPECT_EQ(p.out, "");
  }
}

// An empty value counts as no value. The message stands alone here, while a run that never gives
// -d prints the same destination message with the usage after it.
TEST(CommandLine, AValuedOptionWithoutAValueNamesWhatIsMissing) {
  const struct {
    const char* shortName;
    const char* longName;
    const char* message;
  } cases[] = {
      {"-r", "--rate", "Sampling rate is not specified.\n"},
      {"-b", "--bits", "Bits is not specified.\n"},
      {"-c", "--channel", "Channel is not specified.\n"},
      {"-s", "--src-dir", "Source directory is not specified.\n"},
      {"-d", "--dest-dir", "Destination directory is not specified.\n"},
      {"-p", "--pattern", "Pattern is not specified.\n"},
  };
  for (const auto& c : cases) {
    for (const char* name : {c.shortName, c.longName}) {
      // As the last argument, and with an empty value before more options.
      for (const auto& args : {std::vector<std::string>{"-d", "o", name},
                               std::vector<std::string>{name, "", "-d", "o"}}) {
        // For -d the first list is "-d o -d": the destination already given does not excuse the
        // second -d from needing a value.
        const Parsed p = parse(args);
        SCOPED_TRACE(describe(args));
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.err, c.message);
      }
    }
  }
}

TEST(CommandLine, UsageTextGoesToStandardError) {
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  printUsage();
  std::cerr.rdbuf(old);
  EXPECT_EQ(err.str(), kUsage);
}
