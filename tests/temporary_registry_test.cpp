// The registry of temporaries under its race: workers create, write and
// rename temporaries while the stop removes them all. Once the stop is done
// no temporary stands, none is made after it, and every target holds a
// whole file.
#include "platform/temporary_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory_handle.h"
#include "platform/file_access.h"
#include "tests/scratch_dir.h"

namespace {

constexpr const char* kContent = "the whole file";

// One worker's saves, one after another, until the registry refuses one;
// counts the saves that were refused. A worker that finds the stop begun
// once its file is written closes it and goes, as the end of the process
// would take it: what it leaves is the stop's alone to remove.
void saveUntilRefused(TemporaryRegistry& registry, const DirectoryHandle& dir, int worker,
                      const std::atomic<bool>& stopping, std::atomic<int>& refused) {
  const std::string target = std::to_string(worker) + ".txt";
  for (std::uint64_t serial = 0;; ++serial) {
    const std::string temporary =
        temporaryPathBeside("", static_cast<std::uint64_t>(worker) * 1000000 + serial);
    std::FILE* file = nullptr;
    const bool created = registry.create(dir, temporary, [&] {
      bool exists = false;
      file = createNewFileIn(dir, temporary, 0600, exists);
      // A slow file system: the stop comes while the file exists and is
      // not yet recorded.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
      return file != nullptr;
    });
    if (!created) {
      ++refused;
      return;
    }
    (void)std::fputs(kContent, file);
    (void)std::fclose(file);
    if (stopping.load()) {
      ++refused;
      return;
    }
    (void)registry.finish(dir, temporary, [&] { return replaceFileIn(dir, temporary, target); });
  }
}

}  // namespace

TEST(TemporaryRegistry, TheStopLeavesNoTemporaryAndNoSaveStartsAfterIt) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir;
    DirectoryHandle held;
    ASSERT_TRUE(openDirectory(dir.file("."), held));
    TemporaryRegistry registry;
    std::atomic<bool> stopping{false};
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    constexpr int kWorkers = 6;
    for (int w = 0; w < kWorkers; ++w)
      workers.emplace_back(saveUntilRefused, std::ref(registry), std::cref(held), w,
                           std::cref(stopping), std::ref(refused));
    std::this_thread::sleep_for(std::chrono::microseconds(150 * round));
    stopping.store(true);
    registry.removeAll();
#if defined(_WIN32)
    ASSERT_TRUE(registry.waitUntilNoneLeft(std::chrono::seconds(10)));
#else
    // The process ends here when it is stopped: nothing may stand on disk
    // by now, whatever the workers were doing. (On Windows the name of a
    // temporary still open stands until it is closed.)
    for (const std::string& name : dir.names()) EXPECT_FALSE(isTemporaryName(name)) << name;
#endif
    for (std::thread& worker : workers) worker.join();

    EXPECT_EQ(refused.load(), kWorkers);
    for (const std::string& name : dir.names()) {
      EXPECT_FALSE(isTemporaryName(name)) << name;
      if (!isTemporaryName(name)) {
        EXPECT_EQ(dir.readText(name), kContent) << name;
      }
    }
    EXPECT_FALSE(registry.create(held, ".pelmora-tmp-1", [] { return true; }));
  }
}

// A save still writing when the stop comes finds the registry closed when
// it comes to the rename, and removes what is left of its temporary
// instead of renaming it.
TEST(TemporaryRegistry, ASaveThatFinishesAfterTheStopRemovesItsTemporary) {
  ScratchDir dir;
  DirectoryHandle held;
  ASSERT_TRUE(openDirectory(dir.file("."), held));
  TemporaryRegistry registry;
  const std::string target = "a.txt";
  const std::string temporary = temporaryPathBeside("", 1);
  std::FILE* file = nullptr;
  ASSERT_TRUE(registry.create(held, temporary, [&] {
    bool exists = false;
    file = createNewFileIn(held, temporary, 0600, exists);
    return file != nullptr;
  }));
  (void)std::fputs(kContent, file);
  registry.removeAll();
  (void)std::fclose(file);
  EXPECT_FALSE(
      registry.finish(held, temporary, [&] { return replaceFileIn(held, temporary, target); }));
#if defined(_WIN32)
  EXPECT_TRUE(registry.waitUntilNoneLeft(std::chrono::milliseconds(0)));
#endif
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}
