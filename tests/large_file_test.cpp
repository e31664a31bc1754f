// Files of 2 GiB and more through the built program: sizes past what a
// 32-bit off_t holds, which a 32-bit build must carry in every call that
// takes or reports one (stat, fstatat, lseek, pread, pwrite), as a 64-bit
// build does. The sources are sparse files, so that the only gigabytes on
// disk are the one output that must be that large.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/program_fixture.h"
#include "tests/wave_bytes.h"

using namespace wave_test;

namespace {

// A canonical header for dataSize bytes of 8000 Hz 8-bit mono samples,
// written with no samples after it: the file is then extended to its full
// size with a hole, whose bytes read as zero (the 8-bit sample -128).
void writeSparseMono8(const ScratchDir& tree, const std::string& relative, std::uint32_t dataSize) {
  WaveBytes header;
  header.riff(dataSize + 36).fmt(pcm(1, 8000, 8)).header("data", dataSize);
  tree.write(relative, header.bytes);
  std::filesystem::resize_file(tree.at(relative), header.bytes.size() + dataSize);
}

// length bytes of file from offset.
Bytes readAt(const std::filesystem::path& file, std::uint64_t offset, std::size_t length) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  Bytes bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

class ProgramLargeFiles : public ProgramTest {};

// Past the format's 2 GiB limit a source is a length error, as its size
// says, not a file that could not be opened.
TEST_F(ProgramLargeFiles, ASourceOfMoreThan2GiBIsALengthError) {
  writeSparseMono8(tree, "work/in/big.wav", 2500000000u);
  const ProgramOutcome outcome = run({"-s", "in", "-d", "out"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("\nbig.wav Error [Length error]\n"), std::string::npos) << outcome.out;
}

// 80 MB of 8-bit mono become 2.56 GB of 32-bit samples in eight channels
// (no rate change, so every frame of the constant source is the same):
// the output is complete, with the frame of a short file of the same
// samples all through it, before, across and after the 2 GiB mark and at
// its end.
TEST_F(ProgramLargeFiles, AnOutputOfMoreThan2GiBIsWrittenWhole) {
#if defined(__SANITIZE_THREAD__)
  // Some eighty times slower there, and a matter of offsets, not of
  // threads: the other builds run it.
  GTEST_SKIP() << "2.56 GB of samples take minutes under ThreadSanitizer";
#endif
  constexpr std::uint32_t kFrames = 80000000;
  constexpr std::uint64_t kFrameBytes = 4 * 8;
  writeSparseMono8(tree, "work/in/big.wav", kFrames);
  writeSparseMono8(tree, "work/in/short.wav", 1000);
  const ProgramOutcome outcome =
      run({"-r", "8000", "-b", "32", "-c", "8", "-s", "in", "-d", "out"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("\nbig.wav <8000Hz 8bits Monaural> Okay\n"), std::string::npos)
      << outcome.out;

  const Bytes shortFile = tree.read("work/out/short.wav");
  ASSERT_EQ(shortFile.size(), 44 + 1000 * kFrameBytes);
  const Bytes frame(shortFile.begin() + 44, shortFile.begin() + 44 + kFrameBytes);
  ASSERT_NE(frame, Bytes(kFrameBytes, 0)) << "a hole would pass for the samples";

  const std::filesystem::path big = tree.at("work/out/big.wav");
  const std::uint64_t dataBytes = kFrames * kFrameBytes;
  ASSERT_EQ(std::filesystem::file_size(big), 44 + dataBytes);
  // The header: the short file's but for the two sizes.
  Bytes header = readAt(big, 0, 44);
  EXPECT_EQ(le32(header.data() + 4), static_cast<std::int32_t>(dataBytes + 36));
  EXPECT_EQ(le32(header.data() + 40), static_cast<std::int32_t>(dataBytes));
  for (const std::size_t size : {4, 40})
    std::copy_n(shortFile.begin() + size, 4, header.begin() + size);
  EXPECT_EQ(header, Bytes(shortFile.begin(), shortFile.begin() + 44));

  std::vector<std::uint64_t> frames;
  for (std::uint64_t at = 0; at < kFrames; at += kFrames / 64) frames.push_back(at);
  const std::uint64_t acrossTwoGiB = ((std::uint64_t{1} << 31) - 44) / kFrameBytes;
  frames.insert(frames.end(), {acrossTwoGiB - 1, acrossTwoGiB, acrossTwoGiB + 1});
  frames.push_back(kFrames - 1);
  for (const std::uint64_t at : frames)
    EXPECT_EQ(readAt(big, 44 + at * kFrameBytes, kFrameBytes), frame) << "frame " << at;
}
