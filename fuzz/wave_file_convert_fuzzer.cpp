// libFuzzer target for the program's own conversion of a file: every input
// is a source file, opened by openWaveSource and converted by
// convertWaveFile as a run does, with the converter's pieces cut short (so
// that a small input has several), on one thread or on three workers, its
// samples held as they came in with the header or read from the file
// piece by piece. It traps unless the road gives what the tests' whole-file
// road gives (tests/oracle): the reader's result, the conversion's result
// and, on success, the same bytes as one pass; and unless nothing is left
// beside the source but, on success, the destination. It holds the oracle
// to the rules it can be checked by alone: a refusal exactly when the pair
// is not supported, a record unchanged by a failure, and exactly
// floor(frames * target rate / source rate) frames.
//
// The last byte of the input also chooses the run's settings, so that the
// reader's seeds (whole WAV images) are seeds here too; the input is the
// file whole, that byte included.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "convert/pcm_conversion.h"
#include "platform/directory_handle.h"
#include "platform/work_pool.h"
#include "sound/output_capacity.h"
#include "sound/wave_file_convert.h"
#include "sound/wave_writer_impl.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/pool_pieces.h"

namespace {

[[noreturn]] void fail() {
  __builtin_trap();
}

// Targets a run may ask for: the default, common ones, every depth and
// channel count the converter takes, a rise and a fall of the rate, and
// one it refuses (12 bits).
const SoundFormat kTargets[] = {
    {22050, 8, 2},  {44100, 16, 2}, {48000, 24, 1}, {8000, 16, 1},
    {96000, 32, 6}, {11025, 8, 1},  {44100, 12, 2}, {32000, 16, 4},
};
// Pieces of the converter's own size and of a few short cuts, in output
// frames.
const std::uint64_t kPieceFrames[] = {0, 64, 333, 2048};
// No source, output or conversion larger than this: the fuzzer looks for
// faults of the road, not for the memory of long conversions.
constexpr std::uint64_t kLargestOutput = 8 << 20;

struct Scratch {
  std::filesystem::path path;
  DirectoryHandle dir;
  WorkPool pool;

  Scratch() {
    path = std::filesystem::temp_directory_path() /
           ("pelmora-file-convert-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    if (!openDirectory(path.string(), dir)) fail();
    pool.start(3);
  }
  ~Scratch() {
    dir.close();
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

std::vector<std::string> entries(const std::filesystem::path& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0 || size > kLargestOutput) return 0;
  Scratch& s = scratch();
  const std::uint8_t settings = bytes[size - 1];
  const SoundFormat target = kTargets[settings & 7];
  const bool workers = (settings >> 3) & 1;
  FileConversionLimits limits;
  if ((settings >> 4) & 1) limits.heldBytes = 0;  // short files take the long road
  limits.pieceFrames = kPieceFrames[(settings >> 5) & 3];
  const bool dropHeld = (settings >> 7) & 1;

  // The oracle: the same bytes read whole, converted in one pass.
  WaveData whole;
  const WaveResult read = whole.loadFromMemory(bytes, size);
  WaveResult converted = read;
  if (read == WR_OKAY) {
    // Outputs up to 256 times as many frames, of 32 bits and 8 channels:
    // bounded before anything is converted.
    const PcmConversionHandle probe =
        conversionSupported(whole.format, target) ? openConversion(whole.format, target) : nullptr;
    if (probe && conversionOutputBytes(*probe, whole.dataSize) > kLargestOutput) return 0;
    const SoundFormat source = whole.format;
    const std::uint32_t sourceBytes = whole.dataSize;
    converted = whole.convert(target);
    // The oracle itself: refused exactly when the converter does not take
    // the pair, unchanged when it fails, and on success exactly
    // floor(frames * target rate / source rate) whole frames (below 2^63:
    // fewer than 2^31 frames), within the capacity set aside for them.
    if ((converted == WR_ACM_OPEN_ERROR) != !conversionSupported(source, target)) fail();
    if (converted != WR_OKAY && (!(whole.format == source) || whole.dataSize != sourceBytes))
      fail();
    if (converted == WR_OKAY) {
      const std::uint64_t frames =
          sourceBytes / blockAlignment(source) * target.samplingRate / source.samplingRate;
      if (whole.dataSize != frames * blockAlignment(target) ||
          whole.dataSize > outputCapacity(sourceBytes, source, target))
        fail();
    }
  }

  {
    std::ofstream out(s.path / "in.wav", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) fail();
  }
  WaveSource source;
  if (openWaveSource(s.dir, "in.wav", source) != read) fail();
  if (read == WR_OKAY) {
    if (dropHeld) source.held.clear();
    const PieceRunner runner = workers ? piecesOn(s.pool) : PieceRunner{};
    const WaveResult result = convertWaveFile(source, target, s.dir, "out.wav", SaveOptions{},
                                              runner, PieceMemoryGate{}, limits);
    if (result != converted) fail();
    if (result == WR_OKAY) {
      const auto header = wave_detail::canonicalHeader(target, whole.dataSize);
      std::vector<std::uint8_t> expected(header.begin(), header.end());
      expected.insert(expected.end(), whole.data.get(), whole.data.get() + whole.dataSize);
      if (readAll(s.path / "out.wav") != expected) fail();
    }
  }
  source.file.close();
  const std::vector<std::string> left = entries(s.path);
  const bool written = read == WR_OKAY && converted == WR_OKAY;
  if (left != (written ? std::vector<std::string>{"in.wav", "out.wav"}
                       : std::vector<std::string>{"in.wav"}))
    fail();
  std::filesystem::remove(s.path / "out.wav");
  return 0;
}
