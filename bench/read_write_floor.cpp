// The floor of a whole run: for every WAV file below SRC, what any tool must
// at least do with it in the way pelmora does it, and nothing more. It reads
// the file whole into a fresh buffer, fills a second fresh buffer as large as
// the converted file (the size is taken from REF, a converted tree), and
// writes that to a temporary beside its place in DEST, renamed into place.
// Small files are spread over every hardware thread, one file each at a
// time; a large one is read and filled in parts on all of them, as pelmora
// reads and converts it.
//
//   read_write_floor SRC REF DEST
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kLargeFile = 64 << 20;
constexpr std::uint64_t kPart = 16 << 20;

const unsigned kThreads = std::max(1u, std::thread::hardware_concurrency());

// Runs job(i) for every i below count on all threads.
void onAllThreads(std::uint64_t count, const std::function<void(std::uint64_t)>& job) {
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (std::uint64_t i = next++; i < count; i = next++) job(i);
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

bool writeAll(int fd, const char* bytes, std::uint64_t count) {
  while (count > 0) {
    const ssize_t put = ::write(fd, bytes, count);
    if (put <= 0) return false;
    bytes += put;
    count -= static_cast<std::uint64_t>(put);
  }
  return true;
}

// Every output byte is written once, as a converter writes it.
void fill(char* out, std::uint64_t from, std::uint64_t to, const char* in, std::uint64_t inSize) {
  for (std::uint64_t at = from; at < to;) {
    const std::uint64_t n = std::min(to - at, inSize - at % inSize);
    std::memcpy(out + at, in + at % inSize, n);
    at += n;
  }
}

bool handle(const fs::path& source, const fs::path& reference, const fs::path& destination,
            bool inParts) {
  std::error_code ec;
  const std::uint64_t inSize = fs::file_size(source, ec);
  if (ec || inSize == 0) return false;
  const std::uint64_t outSize = fs::file_size(reference, ec);
  if (ec) return false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const std::unique_ptr<char[]> input(new char[inSize]);
  const std::unique_ptr<char[]> output(new char[outSize + 1]);
  std::atomic<bool> good{true};
  if (inParts) {
    onAllThreads((inSize + kPart - 1) / kPart, [&](std::uint64_t part) {
      const std::uint64_t at = part * kPart;
      if (!readAt(in, input.get() + at, std::min(kPart, inSize - at), at)) good = false;
    });
    onAllThreads((outSize + kPart - 1) / kPart, [&](std::uint64_t part) {
      fill(output.get(), part * kPart, std::min(outSize, (part + 1) * kPart), input.get(), inSize);
    });
  } else {
    good = readAt(in, input.get(), inSize, 0);
    fill(output.get(), 0, outSize, input.get(), inSize);
  }
  ::close(in);
  if (!good) return false;
  fs::create_directories(destination.parent_path(), ec);
  fs::path temporary = destination;
  temporary += ".tmp";
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return false;
  const bool written = writeAll(out, output.get(), outSize);
  if (::close(out) != 0 || !written) return false;
  fs::rename(temporary, destination, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: read_write_floor SRC REF DEST\n");
    return 2;
  }
  const fs::path src = argv[1];
  const fs::path ref = argv[2];
  const fs::path dest = argv[3];
  std::vector<fs::path> small;
  std::vector<fs::path> large;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".wav") continue;
    (entry.file_size() >= kLargeFile ? large : small)
        .push_back(entry.path().lexically_relative(src));
  }
  std::sort(small.begin(), small.end());
  std::sort(large.begin(), large.end());

  std::atomic<bool> failed{false};
  onAllThreads(small.size(), [&](std::uint64_t i) {
    if (!handle(src / small[i], ref / small[i], dest / small[i], false)) failed = true;
  });
  for (const fs::path& file : large)
    if (!handle(src / file, ref / file, dest / file, true)) failed = true;
  if (failed) std::fprintf(stderr, "read_write_floor: a file could not be handled\n");
  return failed ? 1 : 0;
}
