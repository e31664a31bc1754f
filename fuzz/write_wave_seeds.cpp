// Writes the reader tests' table of WAV images, one file per case, into the
// directory named on the command line: the fuzzer's seed corpus, generated
// at build time rather than committed.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/wave_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.message().c_str());
    return 1;
  }
  int written = 0;
  for (const wave_test::WaveCase& c : wave_test::waveCases()) {
    std::ofstream out(dir / c.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(c.bytes.data()),
              static_cast<std::streamsize>(c.bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[1], c.name.c_str());
      return 1;
    }
    ++written;
  }
  std::printf("%d seeds in %s\n", written, argv[1]);
  return 0;
}
