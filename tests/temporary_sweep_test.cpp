// Saves and the sweep of stale temporaries in one directory at the same
// time, as two runs writing into one tree do: the sweep never takes a
// temporary from under a live save, from its creation to its rename, so
// every save succeeds and whole files are all that is left.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/file_access.h"
#include "platform/temporary_locks.h"
#include "tests/oracle/wave_oracle.h"
#include "tests/scratch_dir.h"
#include "tests/wave_bytes.h"

TEST(TemporarySweep, ASweepBesideLiveSavesTakesNoneOfTheirTemporaries) {
  ScratchDir dir;
  const wave_test::Bytes data = wave_test::samples(1 << 16);
  constexpr int kSavers = 4;
  constexpr int kSaves = 150;
  std::atomic<bool> saving{true};
  std::atomic<int> sweeps{0};
  DirectoryHandle held;
  ASSERT_TRUE(openDirectory(dir.file(""), held));
  std::thread sweeper([&] {
    while (saving.load()) {
      removeStaleTemporaries(held);
      ++sweeps;
    }
  });
  std::vector<std::vector<WaveResult>> results(kSavers);
  std::vector<std::thread> savers;
  for (int s = 0; s < kSavers; ++s) {
    savers.emplace_back([&, s] {
      WaveData record;
      record.format = {44100, 16, 2};
      record.dataSize = static_cast<std::uint32_t>(data.size());
      record.data = std::make_unique<std::uint8_t[]>(data.size());
      std::copy(data.begin(), data.end(), record.data.get());
      for (int i = 0; i < kSaves; ++i)
        results[s].push_back(
            record.save(dir.file(std::to_string(s) + "-" + std::to_string(i % 5))));
    });
  }
  for (std::thread& saver : savers) saver.join();
  saving.store(false);
  sweeper.join();

  EXPECT_GT(sweeps.load(), kSaves);
  for (int s = 0; s < kSavers; ++s)
    for (int i = 0; i < kSaves; ++i) EXPECT_EQ(results[s][i], WR_OKAY) << s << " save " << i;
  const wave_test::Bytes whole = wave_test::canonicalWave(44100, 16, 2, data);
  for (const std::string& name : dir.names()) {
    EXPECT_FALSE(isTemporaryName(name)) << name;
    EXPECT_EQ(dir.read(name), whole) << name;
  }
}

#endif
