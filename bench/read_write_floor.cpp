// The floor of a whole run: for every WAV file below SRC, what any tool must
// at least do with it, and nothing more. Each file is read and a file as
// large as its converted form (the size is taken from REF, a converted tree)
// is written to a temporary beside its place in DEST and renamed into place.
// No sample is converted: every output byte is copied once from the input.
// Two ways, chosen by MODE:
//
//   pieces  the streaming floor. Every thread owns one input buffer of
//           kPiece bytes and one output buffer of the matching size, made
//           once and reused. A file below kLargeFile is read and written
//           piece by piece, in order, by one thread; a larger one is cut
//           into pieces that every thread takes, each piece read from its
//           offset in the source and written at its offset in the
//           temporary. Memory stays at two buffers per thread whatever the
//           files' sizes, so the time is that of the disk and page cache.
//   whole   each file read whole into a fresh buffer and a second, fresh
//           buffer of the converted size filled and written at once, large
//           files read and filled in pieces on every thread. This is what
//           a converter holding whole files costs, including the kernel
//           handing out (and zeroing) every fresh page: not a floor, but
//           the cost of that way of working.
//
//   read_write_floor MODE THREADS SRC REF DEST
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Files from this size on are shared by every thread.
constexpr std::uint64_t kLargeFile = 64 << 20;
// One piece of a file's input: a thread's buffer in the streaming floor,
// and the span one thread reads or fills in the whole-file floor.
constexpr std::uint64_t kPiece = 2 << 20;
constexpr std::uint64_t kWholePiece = 16 << 20;

unsigned threadCount = 1;

// Runs job(i, thread) for every i below count on threadCount threads.
void onAllThreads(std::uint64_t count, const std::function<void(std::uint64_t, unsigned)>& job) {
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      for (std::uint64_t i = next++; i < count; i = next++) job(i, t);
    });
  for (std::thread& thread : threads) thread.join();
}

bool readAt(int fd, char* out, std::uint64_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t got = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (got <= 0) return false;
    out += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::uint64_t>(got);
  }
  return true;
}

bool writeAt(int fd, const char* bytes, std::uint64_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t put = ::pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (put <= 0) return false;
    bytes += put;
    offset += static_cast<std::uint64_t>(put);
    count -= static_cast<std::uint64_t>(put);
  }
  return true;
}

// Output bytes [from, to) of a file, each copied once from the input that
// starts at byte inFrom and holds inSize bytes (repeated when the output is
// the larger), as a converter writes every byte it produces.
void fill(char* out, std::uint64_t from, std::uint64_t to, const char* in, std::uint64_t inSize) {
  for (std::uint64_t at = from; at < to;) {
    const std::uint64_t n = std::min(to - at, inSize - at % inSize);
    std::memcpy(out + (at - from), in + at % inSize, n);
    at += n;
  }
}

// One file: where it comes from and goes, its sizes, and while it is open
// its descriptors.
struct File {
  fs::path source, reference, destination, temporary;
  std::uint64_t inSize = 0, outSize = 0;
  int in = -1, out = -1;
};

bool openFile(File& file) {
  std::error_code ec;
  file.inSize = fs::file_size(file.source, ec);
  if (ec || file.inSize == 0) return false;
  file.outSize = fs::file_size(file.reference, ec);
  if (ec) return false;
  fs::create_directories(file.destination.parent_path(), ec);
  file.temporary = file.destination;
  file.temporary += ".tmp";
  file.in = ::open(file.source.c_str(), O_RDONLY | O_CLOEXEC);
  file.out = ::open(file.temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return file.in >= 0 && file.out >= 0;
}

bool closeFile(File& file, bool good) {
  if (file.in >= 0) ::close(file.in);
  if (file.out >= 0) good = ::close(file.out) == 0 && good;
  file.in = file.out = -1;
  std::error_code ec;
  if (good) fs::rename(file.temporary, file.destination, ec);
  return good && !ec;
}

// The output offset that matches input offset `at`: the output is cut where
// the input is, in proportion, so that pieces of both tile their files.
// A WAV file's size fits in 32 bits, so the product fits in 64.
std::uint64_t outputAt(const File& file, std::uint64_t at) {
  return at * file.outSize / file.inSize;
}

// One thread's reused buffers for the streaming floor.
struct Buffers {
  std::vector<char> input, output;
};

// Reads input [from, to) of a file and writes the matching output span at
// its offset.
bool copyPiece(const File& file, std::uint64_t from, std::uint64_t to, Buffers& buffers) {
  const std::uint64_t outFrom = outputAt(file, from);
  const std::uint64_t outTo = to == file.inSize ? file.outSize : outputAt(file, to);
  if (buffers.output.size() < outTo - outFrom) buffers.output.resize(outTo - outFrom);
  if (!readAt(file.in, buffers.input.data(), to - from, from)) return false;
  fill(buffers.output.data(), outFrom, outTo, buffers.input.data(), to - from);
  return writeAt(file.out, buffers.output.data(), outTo - outFrom, outFrom);
}

bool streamingFloor(std::vector<File>& small, std::vector<File>& large) {
  std::vector<Buffers> buffers(threadCount);
  for (Buffers& b : buffers) b.input.resize(kPiece);
  std::atomic<bool> failed{false};
  // A file at a time on each thread, in order, through the thread's buffers.
  onAllThreads(small.size(), [&](std::uint64_t j, unsigned t) {
    File& file = small[j];
    bool good = openFile(file);
    for (std::uint64_t at = 0; good && at < file.inSize; at += kPiece)
      good = copyPiece(file, at, std::min(file.inSize, at + kPiece), buffers[t]);
    if (!closeFile(file, good)) failed = true;
  });
  // The large files' pieces on every thread, each at its own offset.
  for (File& file : large)
    if (!openFile(file)) failed = true;
  if (failed) return false;
  struct Piece {
    std::size_t file;
    std::uint64_t from, to;
  };
  std::vector<Piece> pieces;
  for (std::size_t j = 0; j < large.size(); ++j)
    for (std::uint64_t at = 0; at < large[j].inSize; at += kPiece)
      pieces.push_back({j, at, std::min(large[j].inSize, at + kPiece)});
  onAllThreads(pieces.size(), [&](std::uint64_t i, unsigned t) {
    if (!copyPiece(large[pieces[i].file], pieces[i].from, pieces[i].to, buffers[t])) failed = true;
  });
  for (File& file : large)
    if (!closeFile(file, !failed)) failed = true;
  return !failed;
}

// The whole-file way: one file's buffers, held from its read to its write.
struct Whole {
  File file;
  std::unique_ptr<char[]> input, output;
};

bool writeWhole(Whole& whole) {
  const bool good = writeAt(whole.file.out, whole.output.get(), whole.file.outSize, 0);
  whole.input.reset();
  whole.output.reset();
  return closeFile(whole.file, good);
}

bool wholeFileFloor(std::vector<File>& smallFiles, std::vector<File>& largeFiles) {
  std::atomic<bool> failed{false};
  // A small file at a time on each thread, its memory freed for the next.
  onAllThreads(smallFiles.size(), [&](std::uint64_t j, unsigned) {
    Whole whole{smallFiles[j], nullptr, nullptr};
    File& file = whole.file;
    if (!openFile(file)) {
      (void)closeFile(file, false);
      failed = true;
      return;
    }
    whole.input.reset(new char[file.inSize]);
    whole.output.reset(new char[file.outSize + 1]);
    if (!readAt(file.in, whole.input.get(), file.inSize, 0)) failed = true;
    fill(whole.output.get(), 0, file.outSize, whole.input.get(), file.inSize);
    if (!writeWhole(whole)) failed = true;
  });
  // The large files all at once, each step in pieces on every thread.
  std::vector<Whole> large;
  for (File& file : largeFiles) {
    large.push_back({file, nullptr, nullptr});
    Whole& whole = large.back();
    if (!openFile(whole.file)) return false;
    whole.input.reset(new char[whole.file.inSize]);
  }
  struct Piece {
    std::size_t file;
    std::uint64_t from, to;
  };
  const auto piecesOf = [&](bool output) {
    std::vector<Piece> pieces;
    for (std::size_t j = 0; j < large.size(); ++j) {
      const std::uint64_t size = output ? large[j].file.outSize : large[j].file.inSize;
      for (std::uint64_t at = 0; at < size; at += kWholePiece)
        pieces.push_back({j, at, std::min(size, at + kWholePiece)});
    }
    return pieces;
  };
  const std::vector<Piece> reads = piecesOf(false);
  onAllThreads(reads.size(), [&](std::uint64_t i, unsigned) {
    Whole& whole = large[reads[i].file];
    const std::uint64_t from = reads[i].from;
    if (!readAt(whole.file.in, whole.input.get() + from, reads[i].to - from, from)) failed = true;
  });
  for (Whole& whole : large) whole.output.reset(new char[whole.file.outSize + 1]);
  const std::vector<Piece> fills = piecesOf(true);
  onAllThreads(fills.size(), [&](std::uint64_t i, unsigned) {
    const Whole& whole = large[fills[i].file];
    fill(whole.output.get() + fills[i].from, fills[i].from, fills[i].to, whole.input.get(),
         whole.file.inSize);
  });
  onAllThreads(large.size(), [&](std::uint64_t j, unsigned) {
    if (!writeWhole(large[j])) failed = true;
  });
  return !failed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (argc != 6 || (mode != "pieces" && mode != "whole") || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: read_write_floor pieces|whole THREADS SRC REF DEST\n");
    return 2;
  }
  threadCount = static_cast<unsigned>(std::atoi(argv[2]));
  const fs::path src = argv[3];
  const fs::path ref = argv[4];
  const fs::path dest = argv[5];
  std::vector<File> small;
  std::vector<File> large;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".wav") continue;
    const fs::path name = entry.path().lexically_relative(src);
    File file;
    file.source = src / name;
    file.reference = ref / name;
    file.destination = dest / name;
    (entry.file_size() >= kLargeFile ? large : small).push_back(std::move(file));
  }
  const bool good = mode == "pieces" ? streamingFloor(small, large) : wholeFileFloor(small, large);
  if (!good) std::fprintf(stderr, "read_write_floor: a file could not be handled\n");
  return good ? 0 : 1;
}
