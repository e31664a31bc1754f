// The floor of a whole run: for every WAV file below SRC, what any tool must
// at least do with it in the way pelmora does it, and nothing more. It reads
// the file whole into a fresh buffer, fills a second fresh buffer as large as
// the converted file (the size is taken from REF, a converted tree), and
// writes that to a temporary beside its place in DEST, renamed into place.
// Files are spread over every hardware thread, as pelmora spreads them.
//
//   read_write_floor SRC REF DEST
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool handle(const fs::path& source, const fs::path& reference, const fs::path& destination) {
  std::error_code ec;
  const std::uintmax_t inSize = fs::file_size(source, ec);
  if (ec) return false;
  const std::uintmax_t outSize = fs::file_size(reference, ec);
  if (ec) return false;
  const std::unique_ptr<char[]> in(new char[inSize + 1]);
  {
    std::ifstream file(source, std::ios::binary);
    if (!file.read(in.get(), static_cast<std::streamsize>(inSize))) return false;
  }
  const std::unique_ptr<char[]> out(new char[outSize + 1]);
  // Every output byte is written once, as a converter writes it.
  for (std::uintmax_t at = 0; at < outSize; at += inSize + 1)
    std::memcpy(out.get() + at, in.get(), std::min(inSize + 1, outSize - at));
  fs::create_directories(destination.parent_path(), ec);
  fs::path temporary = destination;
  temporary += ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary);
    if (!file.write(out.get(), static_cast<std::streamsize>(outSize))) return false;
  }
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
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(src))
    if (entry.is_regular_file() && entry.path().extension() == ".wav")
      files.push_back(entry.path().lexically_relative(src));
  std::sort(files.begin(), files.end());

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> workers;
  const unsigned count = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < count; ++t) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < files.size(); i = next++)
        if (!handle(src / files[i], ref / files[i], dest / files[i])) failed = true;
    });
  }
  for (std::thread& worker : workers) worker.join();
  if (failed) std::fprintf(stderr, "read_write_floor: a file could not be handled\n");
  return failed ? 1 : 0;
}
