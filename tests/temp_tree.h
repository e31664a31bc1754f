// A scratch directory for one test, removed with everything in it when the
// test ends, and the few helpers the tests use to fill and inspect it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

struct TempTree {
  std::filesystem::path root;

  TempTree() {
    std::random_device seed;
    const std::uint64_t tag = (std::uint64_t{seed()} << 32) | seed();
    root = std::filesystem::temp_directory_path() / ("pelmora-test-" + std::to_string(tag));
    std::filesystem::create_directories(root);
  }
  ~TempTree() {
    // Tests may leave read-only directories behind; open them up first so
    // that the removal can reach everything.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code ignored;
      if (it->is_directory(ignored) && !it->is_symlink(ignored))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(root, ec);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // relative is UTF-8 with '/' between its parts, on every platform (the
  // narrow path constructor would read it in another encoding on Windows).
  std::filesystem::path at(const std::string& relative) const {
    return root / std::filesystem::path(std::u8string(relative.begin(), relative.end()));
  }

  void makeDir(const std::string& relative) const {
    std::filesystem::create_directories(at(relative));
  }

  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::create_directories(at(relative).parent_path());
    std::ofstream out(at(relative), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::string read(const std::string& relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  bool exists(const std::string& relative) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(at(relative), ec));
  }
};
