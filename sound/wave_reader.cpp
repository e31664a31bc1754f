// WaveData::load and WaveData::loadFromMemory: both drive the one parser in
// wave_reader_impl.h, over a file source or a memory source.
#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/file_access.h"
#include "sound/wave_data.h"
#include "sound/wave_reader_impl.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads through one stdio stream whose length was measured when it was
// opened; the position is tracked here so remaining() needs no system call.
struct FileSource {
  std::FILE* file = nullptr;
  bool known = false;
  std::uint64_t size = 0;
  std::uint64_t position = 0;

  bool lengthKnown() const { return known; }
  std::uint64_t length() const { return size; }
  std::uint64_t remaining() const { return position < size ? size - position : 0; }
  std::size_t read(std::uint8_t* out, std::size_t count) {
    const std::size_t n = std::fread(out, 1, count, file);
    position += n;
    return n;
  }
  bool skip(std::uint64_t count) {
    const std::uint64_t target = position + std::min(count, remaining());
    if (!seekTo(file, target)) return false;
    position = target;
    return true;
  }
};

}  // namespace

WaveResult WaveData::load(const std::string& path) {
  return load(path, BufferGate{});
}

WaveResult WaveData::load(const std::string& path, const BufferGate& beforeBuffer) {
  const std::unique_ptr<std::FILE, FileCloser> file(openForReading(path));
  if (!file) return WR_FILE_OPEN_ERROR;
  FileSource source;
  source.file = file.get();
  source.known = fileLength(file.get(), source.size);
  const auto allocate = [&](std::size_t n, const SoundFormat& format) {
    if (beforeBuffer) beforeBuffer(static_cast<std::uint32_t>(n), format);
    return wave_detail::HeapAllocator{}(n);
  };
  return wave_detail::parseWave(source, *this, allocate);
}

WaveResult WaveData::loadFromMemory(const std::uint8_t* bytes, std::size_t size) {
  wave_detail::MemorySource source;
  source.bytes = bytes;
  source.size = bytes == nullptr ? 0 : size;
  return wave_detail::parseWave(source, *this);
}
