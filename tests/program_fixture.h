// The fixture of the end-to-end tests: each test gets a scratch tree with a
// work directory in it, runs the built program there and compares its
// streams with lines written with '/' in paths, on both builds.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/run_program.h"
#include "tests/scratch_dir.h"
#include "tests/test_helpers.h"

namespace fs = std::filesystem;

// Expected output: the lines, each ended by a newline. Paths in them are
// written with '/' and turned into the native separator.
inline std::string lines(std::initializer_list<std::string> text) {
  std::string out;
  for (const std::string& line : text) out += native(line) + '\n';
  return out;
}

// The built program; its path is UTF-8, as CMake writes it.
inline const fs::path& programPath() {
  static const std::string text = PELMORA_PROGRAM;
  static const fs::path path(std::u8string(text.begin(), text.end()));
  return path;
}

// Each test works in tree/work; the captured streams lie beside it, outside
// every tree the program walks.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { tree.makeDir("work"); }

  ProgramOutcome run(const std::vector<std::string>& args, const std::string& workDir = "work",
                     const std::string& shellPrefix = "") {
    ProgramOutcome outcome =
        runInDirectory(programPath(), args, tree.at(workDir), tree.root, shellPrefix);
    EXPECT_TRUE(outcome.nativeLineEnds);
    return outcome;
  }

  ScratchDir tree;
};
