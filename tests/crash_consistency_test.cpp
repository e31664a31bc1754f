// An in-place run killed at random moments (kill -9, as a crash or a power
// switch would stop it): afterwards every source holds either its original
// bytes or its complete conversion, never a mixture, a truncation or
// nothing, and the run that follows completes the job. The moments are drawn
// from a seeded generator (PELMORA_CRASH_SEED overrides the seed), spread
// over the length of a whole run. A killed run's temporaries do not outlive
// the run that follows it.
#ifndef _WIN32

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

using wave_test::Bytes;
using wave_test::canonicalWave;
using wave_test::samples;
using wave_test::waveWithListChunk;

namespace {

using ProgramCrash = ProgramTest;

constexpr int kRounds = 40;

// Files of several formats (each converted differently to the default
// target), one already in it but not in canonical form, and two that fail.
std::map<std::string, Bytes> mixedTree() {
  std::map<std::string, Bytes> files;
  const struct {
    std::uint32_t rate, bits, channels;
  } formats[] = {{44100, 16, 2}, {48000, 24, 2}, {8000, 8, 1}, {22050, 16, 1}, {96000, 16, 2}};
  int n = 0;
  for (const char* dir : {"", "sub/", "sub/deeper/"}) {
    for (const auto& f : formats) {
      const std::size_t bytes =
          (6000 + 1000 * static_cast<std::size_t>(n % 7)) * f.bits / 8 * f.channels;
      files[std::string(dir) + "f" + std::to_string(n++) + ".wav"] =
          canonicalWave(f.rate, f.bits, f.channels, samples(bytes));
    }
    files[std::string(dir) + "listed.wav"] = waveWithListChunk(22050, 8, 2, samples(30000));
  }
  files["broken.wav"] = Bytes{'n', 'o', 't', ' ', 'R', 'I', 'F', 'F'};
  Bytes cut = canonicalWave(44100, 16, 2, samples(40000));
  cut.resize(cut.size() / 2);
  files["sub/cut.wav"] = cut;
  return files;
}

void writeTree(const ScratchDir& tree, const std::string& top,
               const std::map<std::string, Bytes>& files) {
  fs::remove_all(tree.at(top));
  for (const auto& [name, bytes] : files) tree.write(top + "/" + name, bytes);
}

// Starts the program in place over work/in, its output thrown away.
pid_t startInPlaceRun(const fs::path& workDir) {
  ProgramExec program(programPath(), {"-s", "in", "-d", "in", "-l"});
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(workDir.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    program.exec();
  }
  return child;
}

bool isTemporary(const std::string& relative) {
  return fs::path(relative).filename().string().rfind(".pelmora-tmp-", 0) == 0;
}

}  // namespace

TEST_F(ProgramCrash, AnInPlaceRunKilledAtAnyMomentLosesNoFile) {
  std::uint64_t seed = 20261224;
  if (const char* text = std::getenv("PELMORA_CRASH_SEED")) seed = std::strtoull(text, nullptr, 10);
  SCOPED_TRACE("PELMORA_CRASH_SEED=" + std::to_string(seed));
  std::mt19937_64 random(seed);

  // What a complete run makes of each file: its conversion, or the file
  // itself when it cannot be converted. Timed, to spread the kills over it.
  const std::map<std::string, Bytes> originals = mixedTree();
  writeTree(tree, "ref", originals);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run({"-s", "ref", "-d", "converted", "-l"}, "").status, 0);
  const auto wholeRun = std::chrono::steady_clock::now() - started;
  std::map<std::string, Bytes> converted;
  int convertible = 0;
  for (const auto& [name, bytes] : originals) {
    converted[name] = tree.exists("converted/" + name) ? tree.read("converted/" + name) : bytes;
    if (converted[name] != bytes) ++convertible;
  }
  ASSERT_EQ(convertible, 18);

  std::vector<std::string> dirs{"sub", "sub/deeper"};
  int untouched = 0, partly = 0, complete = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    writeTree(tree, "work/in", originals);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(wholeRun * 1.2);
    const auto delay = std::chrono::microseconds(
        std::uniform_int_distribution<std::int64_t>(0, span.count())(random));
    const pid_t child = startInPlaceRun(tree.at("work"));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(delay);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    int done = 0;
    for (const auto& [name, bytes] : originals) {
      const Bytes now = tree.read("work/in/" + name);
      EXPECT_TRUE(now == bytes || now == converted.at(name))
          << name << " holds " << now.size() << " bytes of neither";
      if (now != bytes && now == converted.at(name)) ++done;
    }
    (done == 0 ? untouched : done == convertible ? complete : partly) += 1;
    // Nothing else stands there but the temporaries a killed save leaves.
    for (const std::string& entry : tree.listTree("work/in"))
      EXPECT_TRUE(originals.count(entry) != 0 || isTemporary(entry) ||
                  std::find(dirs.begin(), dirs.end(), entry) != dirs.end())
          << entry;

    const ProgramOutcome after = run({"-s", "in", "-d", "in", "-l"});
    EXPECT_EQ(after.status, 0);
    for (const auto& [name, bytes] : originals)
      EXPECT_EQ(tree.read("work/in/" + name), converted.at(name)) << name;
    // The killed run's temporaries are gone with it: the next run removed
    // them.
    for (const std::string& entry : tree.listTree("work/in"))
      EXPECT_FALSE(isTemporary(entry)) << entry;
  }
  std::cout << "kills before the first file was replaced: " << untouched
            << ", in the middle: " << partly << ", after every file: " << complete << "\n";
}

#endif
