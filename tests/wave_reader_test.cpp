// The header parser over the case table, through a file (openWaveSource,
// with the oracle reading the samples after it) and from memory, plus the
// codes the table cannot reach from memory (1, 5, and 3 for huge files).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "sound/wave_reader_impl.h"
#include "tests/noise.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"
#include "tests/wave_cases.h"

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#endif

namespace {

using namespace wave_test;

// A record that already holds something, to see that failures leave it be.
WaveData sentinelRecord() {
  WaveData record;
  const Bytes image = WaveBytes().riff().fmt(pcm(1, 11025, 8)).chunk("data", samples(3)).bytes;
  EXPECT_EQ(record.loadFromMemory(image.data(), image.size()), WR_OKAY);
  return record;
}

void expectSentinel(const WaveData& record) {
  EXPECT_EQ(record.getFormat(), (SoundFormat{11025, 8, 1}));
  ASSERT_EQ(record.dataSize, 3u);
  ASSERT_TRUE(record.data);
  EXPECT_EQ(std::memcmp(record.data.get(), samples(3).data(), 3), 0);
}

void expectOutcome(const WaveCase& c, WaveResult got, const WaveData& record) {
  ASSERT_EQ(got, c.expected) << resultText(got) << " instead of " << resultText(c.expected);
  if (c.expected != WR_OKAY) {
    expectSentinel(record);
    return;
  }
  EXPECT_EQ(record.getFormat(), c.format);
  ASSERT_EQ(record.dataSize, c.data.size());
  ASSERT_TRUE(record.data);
  EXPECT_EQ(std::memcmp(record.data.get(), c.data.data(), c.data.size()), 0);
}

class WaveCaseTest : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveCaseTest, FromMemory) {
  const WaveCase& c = GetParam();
  WaveData record = sentinelRecord();
  expectOutcome(c, record.loadFromMemory(c.bytes.data(), c.bytes.size()), record);
}

TEST_P(WaveCaseTest, FromFile) {
  const WaveCase& c = GetParam();
  ScratchDir dir;
  dir.write("case.wav", c.bytes);
  WaveData record = sentinelRecord();
  expectOutcome(c, record.load(dir.file("case.wav")), record);
}

// The data buffer is asked for once, of the chunk's size, and only after the
// size was found to fit in what the source still holds.
TEST_P(WaveCaseTest, AllocatesOnlyTheDataThatIsThere) {
  const WaveCase& c = GetParam();
  std::vector<std::size_t> requests;
  const auto recording = [&](std::size_t n) {
    requests.push_back(n);
    return wave_test::HeapAllocator{}(n);
  };
  wave_test::MemorySource source{c.bytes.data(), c.bytes.size()};
  WaveData record;
  EXPECT_EQ(wave_test::parseWave(source, record, recording), c.expected);
  for (std::size_t n : requests) EXPECT_LE(n, c.bytes.size());
  if (c.expected == WR_OKAY) {
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], c.data.size());
  } else {
    EXPECT_TRUE(requests.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WaveCaseTest, ::testing::ValuesIn(waveCases()),
                         [](const auto& info) { return info.param.name; });

TEST(WaveReader, TableReachesEveryMemoryCode) {
  std::set<int> codes;
  for (const WaveCase& c : waveCases()) codes.insert(c.expected);
  for (int code : {0, 2, 3, 4, 6, 7, 8, 9, 10}) EXPECT_TRUE(codes.count(code)) << code;
}

TEST(WaveReader, FourGigabyteDataInHundredBytesIsNotAllocated) {
  const Bytes image = pcmHead().header("data", 0xFFFFFFFFu).fill(56).bytes;
  ASSERT_EQ(image.size(), 100u);
  bool asked = false;
  const auto refuse = [&](std::size_t) {
    asked = true;
    return std::unique_ptr<std::uint8_t[]>();
  };
  wave_test::MemorySource source{image.data(), image.size()};
  WaveData record;
  EXPECT_EQ(wave_test::parseWave(source, record, refuse), WR_IO_ERROR);
  EXPECT_FALSE(asked);
}

TEST(WaveReader, NoBufferGivesOutOfMemory) {
  const Bytes image = pcmHead().chunk("data", samples(8)).bytes;
  const auto refuse = [](std::size_t) { return std::unique_ptr<std::uint8_t[]>(); };
  wave_test::MemorySource source{image.data(), image.size()};
  WaveData record = sentinelRecord();
  EXPECT_EQ(wave_test::parseWave(source, record, refuse), WR_OUT_OF_MEMORY);
  expectSentinel(record);
}

TEST(WaveReader, MissingFileGivesFileOpenError) {
  ScratchDir dir;
  WaveData record = sentinelRecord();
  EXPECT_EQ(record.load(dir.file("absent.wav")), WR_FILE_OPEN_ERROR);
  EXPECT_EQ(record.load(dir.file("no/such/dir.wav")), WR_FILE_OPEN_ERROR);
  expectSentinel(record);
}

TEST(WaveReader, DirectoryGivesFileOpenError) {
  ScratchDir dir;
  dir.makeDir("folder.wav");
  WaveData record;
  EXPECT_EQ(record.load(dir.file("folder.wav")), WR_FILE_OPEN_ERROR);
}

TEST(WaveReader, NullMemoryGivesLengthError) {
  WaveData record;
  EXPECT_EQ(record.loadFromMemory(nullptr, 0), WR_LENGTH_ERROR);
  EXPECT_EQ(record.loadFromMemory(nullptr, 100), WR_LENGTH_ERROR);
}

// The length rule comes before any read, so a source that only claims to be
// large shows it without 2 GB of memory.
TEST(WaveReader, SourceOfTwoGigabytesGivesLengthError) {
  const Bytes image = pcmHead().chunk("data", samples(8)).bytes;
  for (std::uint64_t size : {std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 100}) {
    wave_test::MemorySource source{image.data(), size};
    WaveData record;
    EXPECT_EQ(wave_test::parseWave(source, record), WR_LENGTH_ERROR) << size;
  }
}

// The same through a real (sparse) file, whose low 32 bits of length would
// look like a small, valid file if the length were taken in 32 bits.
TEST(WaveReader, FileOfTwoGigabytesGivesLengthError) {
  ScratchDir dir;
  const std::string path = dir.file("huge.wav");
  dir.write("huge.wav", pcmHead().chunk("data", samples(56)).bytes);
  for (std::uint64_t size : {std::uint64_t{1} << 31, (std::uint64_t{1} << 32) + 100}) {
    std::error_code error;
    std::filesystem::resize_file(path, size, error);
    if (error)
      GTEST_SKIP() << "cannot make a file of " << size << " bytes here: " << error.message();
    WaveData record;
    EXPECT_EQ(record.load(path), WR_LENGTH_ERROR) << size;
  }
}

// Files larger than the bytes the header's read brings in first: chunks
// skipped past them, samples that start inside them and go on beyond, long
// samples, and files cut short in each of those places. The file's header
// read (openWaveSource) must find what the memory seam finds.
TEST(WaveReader, LargeFilesLoadAsFromMemory) {
  // Not samples(): its pattern repeats every 256 bytes, and so would a piece
  // read to the wrong place.
  const Bytes big = noiseBytes(70u << 20, 1);
  const Bytes medium = samples(200000);
  const Bytes skipped = samples(100000);
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"data past the first read", pcmHead().chunk("data", medium).bytes},
      {"long chunk skipped, then data",
       pcmHead().chunk("LIST", skipped).chunk("data", samples(8)).bytes},
      {"long chunk, then long data", pcmHead().chunk("LIST", skipped).chunk("data", medium).bytes},
      {"data read in pieces", pcmHead().chunk("LIST", samples(3)).chunk("data", big).bytes},
      {"data cut short", pcmHead().chunk("data", medium).truncate(150000).bytes},
      {"parts cut short", pcmHead().chunk("data", big).truncate(50u << 20).bytes},
      {"header past a long chunk cut short",
       pcmHead().chunk("LIST", skipped).header("data", 100).truncate(100000 + 50).bytes},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("case.wav", c.bytes);
    WaveData expected;
    const WaveResult code = expected.loadFromMemory(c.bytes.data(), c.bytes.size());
    WaveData record;
    ASSERT_EQ(record.load(dir.file("case.wav")), code);
    if (code != WR_OKAY) continue;
    ASSERT_EQ(record.dataSize, expected.dataSize);
    EXPECT_EQ(std::memcmp(record.data.get(), expected.data.get(), record.dataSize), 0);
  }
}

#if defined(__unix__) || defined(__APPLE__)
// A FIFO is not a file to read whole: the load neither blocks in open nor
// reads, and refuses it as the walk does.
TEST(WaveReader, FifoIsRefusedWithoutBlocking) {
  ScratchDir dir;
  const std::string path = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  WaveData record;
  EXPECT_EQ(record.load(path), WR_FILE_OPEN_ERROR);
}
#endif

}  // namespace
