// WaveData::load, WaveData::loadFromMemory and openWaveSource: all drive the
// one parser in wave_reader_impl.h, over a file source or a memory source.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/input_file.h"
#include "sound/wave_data.h"
#include "sound/wave_file_convert.h"
#include "sound/wave_reader_impl.h"

namespace {

// The first bytes of a file are read in one go and the chunk headers served
// from them: a small file costs one read in all. A large file's samples go
// from the file straight into their buffer, past this one.
constexpr std::size_t kHeadBytes = 64 << 10;
// Samples of this many bytes or more are read in pieces at once, when there
// are several threads: copying from the page cache into fresh memory is mostly the
// kernel's work of providing that memory, and that work spreads over cores.
constexpr std::size_t kSpreadReadBytes = 64 << 20;
constexpr std::size_t kReadPieceBytes = 16 << 20;

struct FileSource {
  const InputFile& file;
  const PieceRunner& pieces;
  std::uint8_t head[kHeadBytes];
  std::uint64_t headStart = 0;  // file offset of head[0]
  std::uint64_t headSize = 0;   // bytes of head that hold the file
  std::uint64_t position = 0;

  FileSource(const InputFile& of, const PieceRunner& runner) : file(of), pieces(runner) {}

  bool lengthKnown() const { return true; }
  std::uint64_t length() const { return file.length; }
  std::uint64_t remaining() const { return position < file.length ? file.length - position : 0; }

  std::size_t read(std::uint8_t* out, std::size_t count) {
    std::size_t done = fromHead(out, count);
    if (done == count) return done;
    if (count - done < kHeadBytes) {
      headStart = position;
      // Never past the end: a read there would only report it.
      headSize =
          file.readAt(position, head,
                      static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, remaining())));
      return done + fromHead(out + done, count - done);
    }
    const std::size_t got = readLarge(out + done, count - done);
    position += got;
    return done + got;
  }
  bool skip(std::uint64_t count) {
    position += std::min(count, remaining());
    return true;
  }

  std::size_t fromHead(std::uint8_t* out, std::size_t count) {
    if (position < headStart || position >= headStart + headSize) return 0;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(count, headStart + headSize - position));
    std::memcpy(out, head + (position - headStart), n);
    position += n;
    return n;
  }

  // All of count bytes at position, or fewer when any piece came short.
  std::size_t readLarge(std::uint8_t* out, std::size_t count) {
    if (pieces.width == 1 || count < kSpreadReadBytes) return file.readAt(position, out, count);
    std::atomic<bool> complete{true};
    std::vector<std::function<void()>> reads;
    for (std::size_t at = 0; at < count; at += kReadPieceBytes) {
      const std::size_t size = std::min(kReadPieceBytes, count - at);
      reads.emplace_back([this, out, at, size, &complete] {
        if (file.readAt(position + at, out + at, size) != size) complete = false;
      });
    }
    pieces(reads);
    return complete ? count : 0;
  }
};

}  // namespace

WaveResult WaveData::load(const std::string& path) {
  return load(path, BufferGate{}, PieceRunner{});
}

namespace {

WaveResult parseFile(const InputFile& file, WaveData& record, const BufferGate& beforeBuffer,
                     const PieceRunner& pieces) {
  const auto source = std::make_unique<FileSource>(file, pieces);
  const auto allocate = [&](std::size_t n, const SoundFormat& format) {
    if (beforeBuffer && !beforeBuffer(static_cast<std::uint32_t>(n), format))
      return std::unique_ptr<std::uint8_t[]>();
    return wave_detail::HeapAllocator{}(n);
  };
  return wave_detail::parseWave(*source, record, allocate);
}

}  // namespace

WaveResult WaveData::load(const std::string& path, const BufferGate& beforeBuffer,
                          const PieceRunner& pieces) {
  InputFile file;
  if (!file.open(path)) return WR_FILE_OPEN_ERROR;
  return parseFile(file, *this, beforeBuffer, pieces);
}

WaveResult WaveData::load(const DirectoryHandle& dir, const std::string& name,
                          const BufferGate& beforeBuffer, const PieceRunner& pieces,
                          std::uint32_t* permissions) {
  InputFile file;
  if (!file.openIn(dir, name)) return WR_FILE_OPEN_ERROR;
  if (permissions != nullptr) *permissions = file.permissions;
  return parseFile(file, *this, beforeBuffer, pieces);
}

WaveResult WaveData::loadFromMemory(const std::uint8_t* bytes, std::size_t size) {
  wave_detail::MemorySource source;
  source.bytes = bytes;
  source.size = bytes == nullptr ? 0 : size;
  return wave_detail::parseWave(source, *this);
}

WaveResult openWaveSource(const DirectoryHandle& dir, const std::string& name, WaveSource& source) {
  source.held.clear();
  if (!source.file.openIn(dir, name)) return WR_FILE_OPEN_ERROR;
  const PieceRunner oneThread;
  const auto reader = std::make_unique<FileSource>(source.file, oneThread);
  wave_detail::WaveLayout layout;
  const WaveResult result = wave_detail::parseWaveHeader(*reader, layout);
  if (result != WR_OKAY) return result;
  source.format = layout.format;
  source.dataOffset = layout.dataOffset;
  source.dataSize = layout.dataSize;
  // A small file's samples came in with its header: they are kept, and
  // the conversion reads nothing more.
  const std::uint64_t end = layout.dataOffset + layout.dataSize;
  if (layout.dataOffset >= reader->headStart && end <= reader->headStart + reader->headSize) {
    const std::uint8_t* first = reader->head + (layout.dataOffset - reader->headStart);
    source.held.assign(first, first + layout.dataSize);
  }
  return WR_OKAY;
}
