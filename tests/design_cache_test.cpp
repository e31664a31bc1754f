// The cache of filter designs: a table handed out from it is the table a
// fresh build gives, for every key field that tells two designs apart, and
// the cache stays within its budget by dropping what was used least
// recently. Each test runs in a process of its own, so the first request in
// a test always builds.
#include "convert/design_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "convert/polyphase_table.h"

namespace {

struct TableRequest {
  const char* name;
  std::uint32_t bits;
  std::uint64_t upFactor;
  std::uint64_t downFactor;
};

template <typename T>
void expectSameTable(const PolyphaseTable<T>& a, const PolyphaseTable<T>& b, const char* name) {
  EXPECT_EQ(a.taps, b.taps) << name;
  EXPECT_EQ(a.leftTaps, b.leftTaps) << name;
  EXPECT_EQ(a.rows, b.rows) << name;
  EXPECT_EQ(a.polynomials, b.polynomials) << name;
  EXPECT_EQ(a.symmetric, b.symmetric) << name;
  EXPECT_EQ(a.span, b.span) << name;
  EXPECT_TRUE(a.coefficients == b.coefficients) << name;
}

template <typename T>
void expectCachedTablesMatchFreshOnes() {
  // Every upsampler of one depth shares its prototype (scale 1), so only
  // the up factor tells these apart; the depth changes the prototype.
  const TableRequest requests[] = {
      {"up by 2, 16-bit", 16, 2, 1},     {"441:80, 16-bit", 16, 441, 80},
      {"160:147, 16-bit", 16, 160, 147}, {"441:80, 24-bit", 24, 441, 80},
      {"147:160, 16-bit", 16, 147, 160}, {"44101:44100, 8-bit", 8, 44101, 44100},
      {"down by 3, 8-bit", 8, 1, 3},
  };
  // Twice through, so that the second round is served from the cache with
  // every other key already in it.
  for (int round = 0; round < 2; ++round) {
    for (const TableRequest& r : requests) {
      const double scale = std::min(1.0, static_cast<double>(r.upFactor) / r.downFactor);
      const LowpassPrototype filter = designLowpass(filterShapeForBits(r.bits), scale);
      PolyphaseTable<T> fresh;
      PolyphaseTable<T> served;
      ASSERT_TRUE(buildPolyphaseTable(fresh, filter, r.upFactor, scale));
      ASSERT_TRUE(obtainPolyphaseTable(served, filter, r.upFactor, scale));
      expectSameTable(served, fresh, r.name);
    }
  }
}

// A stand-in design whose size the test chooses.
struct Blob {
  std::vector<char> data;
  int madeAs = 0;

  [[nodiscard]] std::int64_t bytes() const { return static_cast<std::int64_t>(data.size()); }
};

struct BlobKey {
  int id = 0;
  friend bool operator==(const BlobKey&, const BlobKey&) = default;
};

}  // namespace

TEST(DesignCache, ServedTablesAreTheTablesAFreshBuildGives) {
  expectCachedTablesMatchFreshOnes<float>();
  expectCachedTablesMatchFreshOnes<double>();
}

TEST(DesignCache, StaysWithinItsBudgetDroppingTheLeastRecentlyUsed) {
  DesignCache<BlobKey, Blob> cache;
  int builds = 0;
  const auto request = [&](int id, std::int64_t size) {
    Blob out;
    EXPECT_TRUE(cache.obtain({id}, out, [&](Blob& made) {
      made.data.assign(static_cast<std::size_t>(size), static_cast<char>(id));
      made.madeAs = id;
      ++builds;
      return true;
    }));
    EXPECT_EQ(out.madeAs, id);
    EXPECT_EQ(out.bytes(), size);
    EXPECT_LE(cache.bytesKept(), kDesignCacheBudget);
  };
  const std::int64_t third = kDesignCacheBudget / 3;

  request(1, third);
  request(2, third);
  request(3, third);
  EXPECT_EQ(builds, 3);
  request(1, third);  // served; 2 is now the least recently used
  EXPECT_EQ(builds, 3);
  request(4, third);  // no room for a fourth: 2 goes
  EXPECT_EQ(builds, 4);
  request(1, third);
  request(3, third);
  EXPECT_EQ(builds, 4);
  request(2, third);  // built again
  EXPECT_EQ(builds, 5);

  // A design larger than the whole budget is handed out but never kept,
  // and keeps what is there.
  request(9, kDesignCacheBudget + 1);
  request(9, kDesignCacheBudget + 1);
  EXPECT_EQ(builds, 7);
  request(2, third);
  EXPECT_EQ(builds, 7);

  cache.forget();
  EXPECT_EQ(cache.bytesKept(), 0);
  request(2, third);
  EXPECT_EQ(builds, 8);
}

TEST(DesignCache, AFailedBuildIsReportedAndNotKept) {
  DesignCache<BlobKey, Blob> cache;
  Blob out;
  EXPECT_FALSE(cache.obtain({1}, out, [](Blob&) { return false; }));
  EXPECT_EQ(cache.designsKept(), 0);
  EXPECT_TRUE(cache.obtain({1}, out, [](Blob& made) {
    made.madeAs = 1;
    return true;
  }));
  EXPECT_EQ(out.madeAs, 1);
}

TEST(DesignCache, ThreadsAskingTogetherShareOneDesign) {
  // Eight threads ask for the same design while it is being made (the
  // build waits until all have asked); it is made once and every thread
  // gets it. A failed design is made again by the next that asks.
  for (const bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails ? "first build fails" : "first build succeeds");
    DesignCache<BlobKey, Blob> cache;
    std::atomic<int> builds{0};
    std::atomic<int> asked{0};
    std::atomic<int> served{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&] {
        Blob out;
        ++asked;
        const bool got = cache.obtain({7}, out, [&](Blob& made) {
          const int build = ++builds;
          while (asked.load() < 8) std::this_thread::yield();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
          made.madeAs = 7;
          return !(firstFails && build == 1);
        });
        if (got && out.madeAs == 7) ++served;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(builds.load(), firstFails ? 2 : 1);
    EXPECT_EQ(served.load(), firstFails ? 7 : 8);
  }
}
