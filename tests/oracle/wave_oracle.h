// The whole-file road the tests, the fuzzers and the benches hold the
// program's own against: a WAV file read whole into a record, its samples
// converted in one pass, the record written whole. It stands on the
// program's own pieces (the header parser, the converter's entrance, the
// staged save) but strings them together as plainly as it can: no piece
// buffers, no threads, no budget. The program's conversion of a file must
// give the result this gives and, on success, its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "convert/pcm_conversion.h"
#include "platform/directory_handle.h"
#include "sound/save_options.h"
#include "sound/sound_format.h"
#include "sound/wave_reader_impl.h"
#include "sound/wave_result.h"
#include "sound/wave_writer_impl.h"

// The samples of one file with their format. Each operation returns a
// WaveResult and leaves the record as it was unless it succeeds.
struct WaveData {
  SoundFormat format{};
  std::uint32_t dataSize = 0;            // bytes of samples in data
  std::unique_ptr<std::uint8_t[]> data;  // interleaved, laid out as in a WAV data chunk

  // Reads the file at path: its header as the program reads it
  // (openWaveSource), then all of its samples.
  [[nodiscard]] WaveResult load(const std::string& path);
  // The same over bytes in memory.
  [[nodiscard]] WaveResult loadFromMemory(const std::uint8_t* bytes, std::size_t size);
  // Writes the canonical form through the program's staged save.
  [[nodiscard]] WaveResult save(const std::string& path) const;
  [[nodiscard]] WaveResult save(const DirectoryHandle& dir, const std::string& name,
                                const SaveOptions& options) const;
  // Converts the samples to target: the converter opened, then every piece
  // in turn into one buffer holding the whole output. The codes are the program's: a pair
  // the converter does not take WR_ACM_OPEN_ERROR, an output beyond the
  // capacity (output_capacity.h) or a WAV file's sizes WR_ACM_CONVERT_ERROR,
  // memory WR_OUT_OF_MEMORY.
  [[nodiscard]] WaveResult convert(const SoundFormat& target);

  void reset();
  [[nodiscard]] SoundFormat getFormat() const { return format; }
};

// One pass of an open conversion over buffers (their fetch and sourceBytes
// set, their destination holding the whole output, from output byte 0):
// every piece in turn on this thread with work, each keying its dither
// from the bytes it reads, by the rule every cut shares (dither_blocks.h).
// False when a piece is refused.
[[nodiscard]] bool convertInOnePass(const PcmConversion& conversion, PcmWork& work,
                                    PcmBuffers& buffers);

// The converter's fetch over samples held whole: context is their first
// byte.
const std::uint8_t* fetchFromMemory(void* context, std::uint64_t offset, std::uint64_t bytes);

namespace wave_test {

// A byte source over memory for the header parser (wave_reader_impl.h).
struct MemorySource {
  const std::uint8_t* bytes = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;

  bool lengthKnown() const { return true; }
  std::uint64_t length() const { return size; }
  std::uint64_t remaining() const { return position < size ? size - position : 0; }
  std::size_t read(std::uint8_t* out, std::size_t count);
  bool skip(std::uint64_t count) {
    position += count < remaining() ? count : remaining();
    return true;
  }
};

struct HeapAllocator {
  std::unique_ptr<std::uint8_t[]> operator()(std::size_t n) const;
};

// The header, then the samples into a buffer from allocate(n) (empty when
// it has none: WR_OUT_OF_MEMORY); record changes only on WR_OKAY.
template <class Allocate = HeapAllocator>
WaveResult parseWave(MemorySource& source, WaveData& record, Allocate&& allocate = Allocate{}) {
  wave_detail::WaveLayout layout;
  if (const WaveResult header = wave_detail::parseWaveHeader(source, layout); header != WR_OKAY)
    return header;
  const auto size = static_cast<std::size_t>(layout.dataSize);
  std::unique_ptr<std::uint8_t[]> buffer = allocate(size);
  if (!buffer) return WR_OUT_OF_MEMORY;
  if (source.read(buffer.get(), size) != size) return WR_IO_ERROR;
  record.reset();
  record.format = layout.format;
  record.dataSize = layout.dataSize;
  record.data = std::move(buffer);
  return WR_OKAY;
}

// Writes record as name through files' staged save: the header, then the
// samples, then finish. WR_FILE_OPEN_ERROR and WR_IO_ERROR as the stages
// give them; whatever fails, the temporary is gone.
template <class Files>
WaveResult saveWave(const WaveData& record, const std::string& name, Files& files) {
  if (record.dataSize > 0 && !record.data) return WR_IO_ERROR;  // broken record
  const auto header = wave_detail::canonicalHeader(record.format, record.dataSize);
  wave_detail::StagedSave<Files> save(files);
  if (const WaveResult begun = save.begin(name); begun != WR_OKAY) return begun;
  bool good = save.writeAt(0, header.data(), header.size());
  if (good && record.dataSize > 0)
    good = save.writeAt(wave_detail::kHeaderSize, record.data.get(), record.dataSize);
  if (!good) return WR_IO_ERROR;
  return save.finish();
}

}  // namespace wave_test
