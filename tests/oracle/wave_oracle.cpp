/*
 * Gives a WAV file's samples one simple route through memory: load or parse into a record,
 * convert, save. Paths are split into a directory, opened as a handle, and a name used within it.
 * Conversion runs its pieces in order on the calling thread, fetching straight from the record's
 * buffer. Loading and converting fill a separate buffer and replace the record only after the last
 * step that can fail.
 */
#include "tests/oracle/wave_oracle.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "convert/pcm_conversion.h"
#include "platform/native_path.h"
#include "sound/output_capacity.h"
#include "sound/wave_file_convert.h"

namespace wave_test {

// A request past the end is cut short rather than refused: with size 10 and position 8, asking for
// 4 copies 2 and returns 2. The caller must compare the count. Nothing is copied when n is 0, as
// bytes may then be null.
std::size_t MemorySource::read(std::uint8_t* out, std::size_t count) {
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining()));
  if (n > 0) std::memcpy(out, bytes + position, n);
  position += n;
  return n;
}

// Exhausted memory gives an empty pointer instead of an exception, which parseWave turns into
// WR_OUT_OF_MEMORY. The bytes start uninitialised.
std::unique_ptr<std::uint8_t[]> HeapAllocator::operator()(std::size_t n) const {
  return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[n]);
}

}  // namespace wave_test

// Returns a pointer into the caller's samples without copying, so they must outlive the
// conversion.
const std::uint8_t* fetchFromMemory(void* context, std::uint64_t offset, std::uint64_t) {
  return static_cast<const std::uint8_t*>(context) + offset;
}

bool convertInOnePass(const PcmConversion& conversion, PcmWork& work, PcmBuffers& buffers) {
  const std::uint64_t pieces = conversionPieceCount(conversion, buffers);
  // Stops at the first refused piece; output of earlier pieces stays in the destination.
  for (std::uint64_t piece = 0; piece < pieces; ++piece)
    if (!convertPiece(conversion, work, buffers, piece)) return false;
  return true;
}

void WaveData::reset() {
  format = SoundFormat{};
  dataSize = 0;
  data.reset();
}

WaveResult WaveData::loadFromMemory(const std::uint8_t* bytes, std::size_t size) {
  wave_test::MemorySource source{bytes, bytes == nullptr ? 0 : size};
  return wave_test::parseWave(source, *this);
}

WaveResult WaveData::load(const std::string& path) {
  const std::size_t cut = directoryPartLength(path);
  DirectoryHandle dir;
  if (!openDirectory(cut == 0 ? std::string(".") : path.substr(0, cut), dir))
    return WR_FILE_OPEN_ERROR;
  WaveSource source;
  if (const WaveResult opened = openWaveSource(dir, path.substr(cut), source); opened != WR_OKAY)
    return opened;
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[source.dataSize]);
  if (!buffer) return WR_OUT_OF_MEMORY;
  // Samples already held in memory are copied; otherwise they are read from the file, where a
  // short read is an error.
  if (!source.held.empty())
    std::memcpy(buffer.get(), source.held.data(), source.dataSize);
  else if (source.file.readAt(source.dataOffset, buffer.get(), source.dataSize) != source.dataSize)
    return WR_IO_ERROR;
  reset();
  format = source.format;
  dataSize = source.dataSize;
  data = std::move(buffer);
  return WR_OKAY;
}

WaveResult WaveData::save(const std::string& path) const {
  const std::size_t cut = directoryPartLength(path);
  DirectoryHandle dir;
  if (!openDirectory(cut == 0 ? std::string(".") : path.substr(0, cut), dir))
    return WR_FILE_OPEN_ERROR;
  return save(dir, path.substr(cut), SaveOptions{});
}

WaveResult WaveData::save(const DirectoryHandle& dir, const std::string& name,
                          const SaveOptions& options) const {
  wave_detail::SystemFiles files(dir, options);
  return wave_test::saveWave(*this, name, files);
}

WaveResult WaveData::convert(const SoundFormat& target) {
  if (!conversionSupported(format, target)) return WR_ACM_OPEN_ERROR;
  const PcmConversionHandle conversion = openConversion(format, target);
  if (!conversion) return WR_OUT_OF_MEMORY;
  const PcmWorkHandle work = openPieceWork(*conversion);
  if (!work) return WR_OUT_OF_MEMORY;
  const std::uint64_t outputBytes = conversionOutputBytes(*conversion, dataSize);
  // For example, 100 bytes of 22050 Hz 8-bit mono going to stereo have a capacity of 220, so 221
  // would be refused.
  if (outputBytes > kLargestPcmData || outputBytes > outputCapacity(dataSize, format, target))
    return WR_ACM_CONVERT_ERROR;
  std::unique_ptr<std::uint8_t[]> output(new (std::nothrow)
                                             std::uint8_t[std::max<std::uint64_t>(1, outputBytes)]);
  if (!output) return WR_OUT_OF_MEMORY;

  PcmBuffers buffers;
  buffers.sourceBytes = dataSize;
  buffers.fetch = fetchFromMemory;
  buffers.fetchContext = data.get();
  buffers.destination = output.get();
  if (!convertInOnePass(*conversion, *work, buffers)) return WR_ACM_CONVERT_ERROR;

  // The conversion fetches from data, so the old samples can be released only now.
  reset();
  format = target;
  dataSize = static_cast<std::uint32_t>(outputBytes);
  data = std::move(output);
  return WR_OKAY;
}
