// openWaveSource: the parser of wave_reader_impl.h over the file, whose
// first bytes are read in one go.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/input_file.h"
#include "sound/wave_file_convert.h"
#include "sound/wave_reader_impl.h"

namespace {

// The first bytes of a file are read in one go and the chunk headers served
// from them: a small file's header and samples cost one read in all.
constexpr std::size_t kHeadBytes = 64 << 10;

struct FileSource {
  const InputFile& file;
  std::uint8_t head[kHeadBytes];
  std::uint64_t headStart = 0;  // file offset of head[0]
  std::uint64_t headSize = 0;   // bytes of head that hold the file
  std::uint64_t position = 0;

  explicit FileSource(const InputFile& of) : file(of) {}

  bool lengthKnown() const { return true; }
  std::uint64_t length() const { return file.length; }
  std::uint64_t remaining() const { return position < file.length ? file.length - position : 0; }

  // The parser reads a few bytes at a time (never more than head holds):
  // served from head, which is refilled from the position once they pass
  // its end.
  std::size_t read(std::uint8_t* out, std::size_t count) {
    const std::size_t done = fromHead(out, count);
    if (done == count) return done;
    headStart = position;
    // Never past the end: a read there would only report it.
    headSize = file.readAt(
        position, head, static_cast<std::size_t>(std::min<std::uint64_t>(kHeadBytes, remaining())));
    return done + fromHead(out + done, count - done);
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
};

}  // namespace

WaveResult openWaveSource(const DirectoryHandle& dir, const std::string& name, WaveSource& source) {
  source.held.clear();
  if (!source.file.openIn(dir, name)) return WR_FILE_OPEN_ERROR;
  const auto reader = std::make_unique<FileSource>(source.file);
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
