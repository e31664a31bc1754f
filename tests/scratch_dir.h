// A scratch directory for one test: made fresh under the system's temporary
// directory, named after the running test, and removed with everything in
// it when the test ends. Paths given to it are relative, UTF-8, with '/'
// between their parts on every platform; paths it hands out for the
// program's own functions are UTF-8 too, as the program spells them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

class ScratchDir {
 public:
  using Bytes = std::vector<std::uint8_t>;

  ScratchDir() {
    std::string name = "pelmora-";
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
      name.append(info->test_suite_name()).append("-").append(info->name());
    }
    for (char& ch : name)
      if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '-') ch = '_';
    std::random_device seed;
    const std::uint64_t tag = (std::uint64_t{seed()} << 32) | seed();
    root = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(tag));
    std::filesystem::create_directories(root);
  }
  ~ScratchDir() {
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
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // The narrow path constructor would read UTF-8 in another encoding on
  // Windows; these two keep the bytes.
  static std::filesystem::path nativePath(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
  }
  static std::string utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }

  std::filesystem::path at(std::string_view relative) const {
    return relative.empty() ? root : root / nativePath(relative);
  }
  // The same place as a UTF-8 string, for the program's functions.
  std::string file(std::string_view relative) const { return utf8Path(at(relative)); }

  void makeDir(std::string_view relative) const {
    std::filesystem::create_directories(at(relative));
  }

  // Creates the missing directories on the way.
  void write(std::string_view relative, std::string_view bytes) const {
    std::filesystem::create_directories(at(relative).parent_path());
    std::ofstream out(at(relative), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << relative;
  }
  void write(std::string_view relative, const Bytes& bytes) const {
    write(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  Bytes read(std::string_view relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string readText(std::string_view relative) const {
    std::ifstream in(at(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // True for anything there, a dangling link included.
  bool exists(std::string_view relative) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(at(relative), ec));
  }

  // The names of everything directly in the directory, sorted.
  std::vector<std::string> names(std::string_view relative = "") const {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(at(relative)))
      out.push_back(utf8Path(entry.path().filename()));
    std::sort(out.begin(), out.end());
    return out;
  }

  // Every entry at any depth below the directory, as relative paths with
  // '/', sorted; empty when the directory is missing.
  std::vector<std::string> listTree(std::string_view relative = "") const {
    const std::filesystem::path top = at(relative);
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::u8string entry = it->path().lexically_relative(top).generic_u8string();
      out.emplace_back(entry.begin(), entry.end());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::filesystem::path root;
};
