// The floor of a whole run: for every WAV file below SRC, what any tool must
// at least do with it in the way pelmora does it, and nothing more. It reads
// the file whole into a fresh buffer, fills a second buffer as large as the
// converted file (the size is taken from REF, a converted tree), and writes
// that to a temporary beside its place in DEST, renamed into place. Small
// files are spread over every hardware thread, one at a time each; large
// ones are read and filled in parts on all of them, all at once, as pelmora
// reads and converts them.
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

// Runs job(i) for every i below count on all hardware threads.
void onAllThreads(std::uint64_t count, const std::function<void(std::uint64_t)>& job) {
  std::atomic<std::uint64_t> next{0};
  std::vector<std::thread> threads;
  const unsigned width = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < width; ++t)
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

// One file's buffers, held from its read to its write.
struct Job {
  fs::path source, reference, destination;
  std::uint64_t inSize = 0, outSize = 0;
  std::unique_ptr<char[]> input, output;
  int fd = -1;
};

bool open(Job& job) {
  std::error_code ec;
  job.inSize = fs::file_size(job.source, ec);
  if (ec || job.inSize == 0) return false;
  job.outSize = fs::file_size(job.reference, ec);
  if (ec) return false;
  job.fd = ::open(job.source.c_str(), O_RDONLY | O_CLOEXEC);
  if (job.fd < 0) return false;
  job.input.reset(new char[job.inSize]);
  job.output.reset(new char[job.outSize + 1]);
  return true;
}

bool finish(Job& job) {
  ::close(job.fd);
  std::error_code ec;
  fs::create_directories(job.destination.parent_path(), ec);
  fs::path temporary = job.destination;
  temporary += ".tmp";
  const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool good = out >= 0 && writeAll(out, job.output.get(), job.outSize);
  if (out >= 0) good = ::close(out) == 0 && good;
  if (good) fs::rename(temporary, job.destination, ec);
  job.input.reset();
  job.output.reset();
  return good && !ec;
}

// A stretch of one large job's input to read or output to fill.
struct Part {
  std::size_t job = 0;
  std::uint64_t from = 0, to = 0;
};

std::vector<Part> partsOf(const std::vector<Job>& jobs, bool output) {
  std::vector<Part> parts;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const std::uint64_t size = output ? jobs[j].outSize : jobs[j].inSize;
    for (std::uint64_t at = 0; at < size; at += kPart)
      parts.push_back({j, at, std::min(size, at + kPart)});
  }
  return parts;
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
  std::vector<Job> small;
  std::vector<Job> large;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".wav") continue;
    const fs::path file = entry.path().lexically_relative(src);
    Job job;
    job.source = src / file;
    job.reference = ref / file;
    job.destination = dest / file;
    (entry.file_size() >= kLargeFile ? large : small).push_back(std::move(job));
  }

  std::atomic<bool> failed{false};
  // A small file at a time on each thread, its memory freed for the next.
  onAllThreads(small.size(), [&](std::uint64_t j) {
    Job& job = small[j];
    if (!open(job) || !readAt(job.fd, job.input.get(), job.inSize, 0)) {
      failed = true;
      return;
    }
    fill(job.output.get(), 0, job.outSize, job.input.get(), job.inSize);
    if (!finish(job)) failed = true;
  });
  // The large files all at once, each step in parts on every thread.
  onAllThreads(large.size(), [&](std::uint64_t j) {
    if (!open(large[j])) failed = true;
  });
  if (failed) return 1;
  const std::vector<Part> reads = partsOf(large, false);
  onAllThreads(reads.size(), [&](std::uint64_t i) {
    Job& job = large[reads[i].job];
    const std::uint64_t from = reads[i].from;
    if (!readAt(job.fd, job.input.get() + from, reads[i].to - from, from)) failed = true;
  });
  const std::vector<Part> fills = partsOf(large, true);
  onAllThreads(fills.size(), [&](std::uint64_t i) {
    const Job& job = large[fills[i].job];
    fill(job.output.get(), fills[i].from, fills[i].to, job.input.get(), job.inSize);
  });
  onAllThreads(large.size(), [&](std::uint64_t j) {
    if (!finish(large[j])) failed = true;
  });
  if (failed) std::fprintf(stderr, "read_write_floor: a file could not be handled\n");
  return failed ? 1 : 0;
}
