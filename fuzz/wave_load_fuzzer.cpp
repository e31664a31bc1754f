// libFuzzer target for the WAV reader: every input goes through the
// tests' whole-file record (tests/oracle), whose loadFromMemory runs the
// program's header parser over memory. Besides the sanitizers' checks it
// traps on a code a read cannot give from memory, on a record changed by
// a failing read, and, for every input that reads, on a canonical
// re-serialisation (the header the program writes, in memory) that does
// not read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/wave_writer_impl.h"
#include "tests/oracle/wave_oracle.h"

namespace {

[[noreturn]] void fail() {
  __builtin_trap();
}

bool sameRecord(const WaveData& a, const WaveData& b) {
  return a.format == b.format && a.dataSize == b.dataSize && a.data && b.data &&
         std::memcmp(a.data.get(), b.data.get(), a.dataSize) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  WaveData record;
  const WaveResult result = record.loadFromMemory(bytes, size);
  switch (result) {
    case WR_OKAY:
      break;
    case WR_IO_ERROR:
    case WR_LENGTH_ERROR:
    case WR_BAD_WAVE_FORMAT:
    case WR_OUT_OF_MEMORY:
    case WR_NOT_RIFF_FORMAT:
    case WR_NOT_WAVE_FORMAT:
    case WR_NOT_PCM:
    case WR_INVALID_FMT_CHUNK:
    case WR_FMT_CHUNK_LENGTH_ERROR:
      if (record.data || record.dataSize != 0 || !(record.format == SoundFormat{})) fail();
      return 0;
    default:
      fail();  // 1 needs a file; 11 and up belong to convert
  }

  // A loaded record: its samples came out of the input, its 16-bit fields
  // are zero-extended.
  if (!record.data || record.dataSize == 0 || record.dataSize > size) fail();
  if (record.format.channels > 0xFFFF || record.format.bits > 0xFFFF) fail();

  // save's canonical form, built in memory, loads back to the same record
  // and serialises to the same header again.
  const auto header = wave_detail::canonicalHeader(record.format, record.dataSize);
  std::vector<std::uint8_t> image(header.begin(), header.end());
  image.insert(image.end(), record.data.get(), record.data.get() + record.dataSize);
  WaveData again;
  if (again.loadFromMemory(image.data(), image.size()) != WR_OKAY) fail();
  if (!sameRecord(record, again)) fail();
  if (wave_detail::canonicalHeader(again.format, again.dataSize) != header) fail();
  return 0;
}
