// The choice of the next file: one worker runs the files in the order the
// walk queued them, workers asking together are spread over folders, and
// one at a time they run in the walk's order however many ask.
#include "walk/folder_spread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Folders by their handles' addresses; never opened.
struct Folders {
  DirectoryHandle a, b, c;
};

TEST(FolderSpread, OneWorkerRunsTheFilesInTheWalksOrder) {
  Folders f;
  FolderSpread spread;
  std::string ran;
  const struct {
    const DirectoryHandle* folder;
    char name;
  } queued[] = {{&f.a, '1'}, {&f.a, '2'}, {&f.b, '3'}, {&f.c, '4'}, {&f.c, '5'}};
  for (const auto& q : queued) spread.add(q.folder, [&ran, name = q.name] { ran += name; });
  for (std::size_t i = 0; i < std::size(queued) + 1; ++i) spread.runOne();  // one too many
  EXPECT_EQ(ran, "12345");
  spread.waitUntilAtMost(0);  // every folder done
}

// Three workers, each held inside its file until all three have started:
// the three run in three folders, although the first folder alone holds
// enough files for all of them.
TEST(FolderSpread, WorkersAskingTogetherGetDifferentFolders) {
  Folders f;
  FolderSpread spread;
  std::mutex lock;
  std::condition_variable started;
  int running = 0;
  std::multiset<const DirectoryHandle*> together;
  const auto file = [&](const DirectoryHandle* folder) {
    return [&, folder] {
      std::unique_lock<std::mutex> held(lock);
      if (together.size() < 3) together.insert(folder);
      ++running;
      started.notify_all();
      started.wait(held, [&] { return running >= 3 || together.size() >= 3; });
    };
  };
  for (int i = 0; i < 4; ++i) spread.add(&f.a, file(&f.a));
  for (int i = 0; i < 2; ++i) spread.add(&f.b, file(&f.b));
  for (int i = 0; i < 2; ++i) spread.add(&f.c, file(&f.c));
  std::vector<std::thread> workers;
  for (int i = 0; i < 3; ++i)
    workers.emplace_back([&] {
      for (int n = 0; n < 8; ++n) spread.runOne();
    });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(together, (std::multiset<const DirectoryHandle*>{&f.a, &f.b, &f.c}));
  spread.waitUntilAtMost(0);
}

// Four workers asking one at a time: the files run one after another, none
// beside another, in the walk's order across folders.
TEST(FolderSpread, OneAtATimeRunsTheFilesInTheWalksOrderAlone) {
  Folders f;
  FolderSpread spread;
  std::mutex lock;
  std::string ran;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  const DirectoryHandle* folders[] = {&f.a, &f.a, &f.b, &f.c, &f.a, &f.b, &f.c, &f.c};
  for (std::size_t i = 0; i < std::size(folders); ++i)
    spread.add(folders[i], [&, name = static_cast<char>('1' + i)] {
      const int now = ++inside;
      if (now > most) most = now;
      std::this_thread::yield();
      {
        const std::lock_guard<std::mutex> held(lock);
        ran += name;
      }
      --inside;
    });
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([&] {
      for (int n = 0; n < 2; ++n) spread.runOne(true);
    });
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(ran, "12345678");
  EXPECT_EQ(most, 1);
  spread.waitUntilAtMost(0);
}

}  // namespace
