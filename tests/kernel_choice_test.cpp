// The program's output does not depend on which copy of the converter's
// kernels runs: the same files converted with the processor's choice and
// with PELMORA_KERNELS=portable are the same bytes, for rate changes up
// and down, near 1, dithered and not, and a file long enough to be
// converted in pieces on several workers. (Where the processor has no
// AVX2, both runs take the portable copy and agree trivially.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/noise.h"
#include "tests/program_fixture.h"
#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"

namespace fs = std::filesystem;
using wave_test::Bytes;
using wave_test::canonicalWave;

namespace {

void setKernels(const char* value) {
#ifdef _WIN32
  _putenv_s("PELMORA_KERNELS", value);
#else
  if (*value == '\0')
    unsetenv("PELMORA_KERNELS");
  else
    setenv("PELMORA_KERNELS", value, 1);
#endif
}

// Noise of `frames` frames, `channels` channels of `bytes` bytes each.
Bytes noise(std::size_t frames, int channels, int bytes, std::uint32_t seed) {
  return noiseBytes(frames * static_cast<std::size_t>(channels * bytes), seed);
}

}  // namespace

TEST(KernelChoice, TheProcessorsCopyAndThePortableOneWriteTheSameFiles) {
  ScratchDir tree;
  tree.write("in/long-96000-24.wav", canonicalWave(96000, 24, 2, noise(300000, 2, 3, 1)));
  tree.write("in/short-44100-16.wav", canonicalWave(44100, 16, 2, noise(20000, 2, 2, 2)));
  tree.write("in/mono-8000-8.wav", canonicalWave(8000, 8, 1, noise(8000, 1, 1, 3)));
  const std::vector<std::vector<std::string>> targets = {{"-r", "44100", "-b", "16", "-c", "2"},
                                                         {"-r", "48000", "-b", "24", "-c", "2"},
                                                         {"-r", "22050", "-b", "8", "-c", "1"},
                                                         {"-r", "44101", "-b", "32", "-c", "2"},
                                                         {"-r", "192000", "-b", "16", "-c", "2"}};
  int t = 0;
  for (const std::vector<std::string>& target : targets) {
    SCOPED_TRACE(::testing::Message() << "target " << target[1] << "/" << target[3]);
    const std::string index = std::to_string(t++);
    for (const char* kernels : {"", "portable"}) {
      setKernels(kernels);
      std::vector<std::string> args = {"-s", "in", "-d", "out" + index + kernels};
      args.insert(args.end(), target.begin(), target.end());
      const ProgramOutcome run = runInDirectory(programPath(), args, tree.root, tree.root);
      EXPECT_EQ(run.status, 0) << run.out << run.err;
    }
    setKernels("");
    EXPECT_EQ(tree.listTree("out" + index).size(), 3u);
    for (const std::string& name : tree.listTree("out" + index)) {
      const Bytes chosen = tree.read("out" + index + "/" + name);
      EXPECT_FALSE(chosen.empty()) << name;
      EXPECT_TRUE(chosen == tree.read("out" + index + "portable/" + name)) << name;
    }
  }
}
