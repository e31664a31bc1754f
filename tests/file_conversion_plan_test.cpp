// A file's conversion planned from its numbers (sound/file_conversion_plan.h):
// held whole or read in pieces, over how many threads, each thread's
// buffers and the budget's share, as a table; the rule that names one
// result when threads fail differently; and the one way the jobs of a file
// take its pieces.
#include "sound/file_conversion_plan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/work_pool.h"
#include "sound/piece_runner.h"
#include "sound/wave_fields.h"
#include "tests/pool_pieces.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kHeader = wave_detail::kHeaderSize;
// A piece's reach past its span: four slices of 2048 stereo 16-bit frames.
constexpr std::uint64_t kReach = 4 * 2048 * 4;

FilePlanInputs inputs(std::uint64_t dataSize, bool heldAlready, int width, std::uint64_t pieces) {
  FilePlanInputs in;
  in.dataSize = dataSize;
  in.sourceFrameBytes = 4;
  in.heldAlready = heldAlready;
  in.width = width;
  in.pieces = pieces;
  in.printPieces = pieces / 2;
  in.pieceSpanBytes = 256 << 10;
  in.largestFetch = 64 << 10;
  in.largestPieceBytes = 128 << 10;
  return in;
}

}  // namespace

TEST(FileConversionPlan, HeldWholeOrInPiecesTheCutTheBuffersAndTheBudget) {
  const struct Case {
    const char* name;
    FilePlanInputs in;
    FileConversionLimits limits;
    bool readWhole;
    std::size_t jobs;
    std::uint64_t readBytes;
    std::uint64_t budget;
  } cases[] = {
      // Up to the held size: read whole, on this thread, no read buffer.
      {"small, read whole",
       inputs(5 * kMiB, false, 8, 20),
       {},
       true,
       1,
       0,
       5 * kMiB + kHeader + (128 << 10)},
      {"small, came with its header",
       inputs(40000, true, 8, 1),
       {},
       false,
       1,
       0,
       kHeader + (128 << 10)},
      {"just the held size",
       inputs(8 * kMiB, false, 8, 32),
       {},
       true,
       1,
       0,
       8 * kMiB + kHeader + (128 << 10)},
      // Past it: as many jobs as threads or pieces, each reading a span
      // with its reach.
      {"long, eight threads",
       inputs(8 * kMiB + 1, false, 8, 33),
       {},
       false,
       8,
       (256 << 10) + kReach,
       8 * ((256 << 10) + kReach + kHeader + (128 << 10))},
      {"long, fewer pieces than threads",
       inputs(100 * kMiB, false, 16, 6),
       {},
       false,
       6,
       (256 << 10) + kReach,
       6 * ((256 << 10) + kReach + kHeader + (128 << 10))},
      {"long, one thread",
       inputs(100 * kMiB, false, 1, 400),
       {},
       false,
       1,
       (256 << 10) + kReach,
       (256 << 10) + kReach + kHeader + (128 << 10)},
      {"a runner of no width counts as one",
       inputs(100 * kMiB, false, 0, 400),
       {},
       false,
       1,
       (256 << 10) + kReach,
       (256 << 10) + kReach + kHeader + (128 << 10)},
      // Nothing held below a limit of 0: a short file takes the long road,
      // its read buffer never larger than its samples.
      {"nothing held",
       inputs(100000, false, 4, 3),
       {0, 8 * kMiB, 0},
       false,
       3,
       100000,
       3 * (100000 + kHeader + (128 << 10))},
      {"nothing held, samples with the header",
       inputs(100000, true, 4, 3),
       {0, 8 * kMiB, 0},
       false,
       3,
       0,
       3 * (kHeader + (128 << 10))},
      // The read buffer bounded by the largest read, yet never below the
      // largest fetch.
      {"reads bounded",
       inputs(100 * kMiB, false, 2, 9),
       {0, 100 << 10, 0},
       false,
       2,
       100 << 10,
       2 * ((100 << 10) + kHeader + (128 << 10))},
      {"reads no smaller than a fetch",
       inputs(100 * kMiB, false, 2, 9),
       {0, 1 << 10, 0},
       false,
       2,
       64 << 10,
       2 * ((64 << 10) + kHeader + (128 << 10))},
      // No output at all: one job, for the header alone.
      {"no pieces",
       inputs(100 * kMiB, false, 8, 0),
       {},
       false,
       1,
       (256 << 10) + kReach,
       (256 << 10) + kReach + kHeader + (128 << 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FilePlan plan = planFileConversion(c.in, c.limits);
    EXPECT_EQ(plan.readWhole, c.readWhole);
    EXPECT_EQ(plan.jobs, c.jobs);
    EXPECT_EQ(plan.readBytes, c.readBytes);
    EXPECT_EQ(plan.outputBytes, kHeader + (128 << 10));
    EXPECT_EQ(plan.reachBytes, kReach);
    EXPECT_EQ(plan.budgetBytes, c.budget);
  }
}

TEST(FileConversionPlan, AFailedReadOrWriteWinsOverARefusedPiece) {
  const struct {
    WaveResult a, b, stronger;
  } cases[] = {
      {WR_OKAY, WR_OKAY, WR_OKAY},
      {WR_OKAY, WR_ACM_CONVERT_ERROR, WR_ACM_CONVERT_ERROR},
      {WR_ACM_CONVERT_ERROR, WR_OKAY, WR_ACM_CONVERT_ERROR},
      {WR_ACM_CONVERT_ERROR, WR_IO_ERROR, WR_IO_ERROR},
      {WR_IO_ERROR, WR_ACM_CONVERT_ERROR, WR_IO_ERROR},
      {WR_OKAY, WR_IO_ERROR, WR_IO_ERROR},
      {WR_IO_ERROR, WR_IO_ERROR, WR_IO_ERROR},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strongerFailure(c.a, c.b), c.stronger) << c.a << " " << c.b;
  }
}

TEST(TakePieces, EveryPieceOnceOnAnyNumberOfJobsAndNoneAfterARefusal) {
  WorkPool pool;
  pool.start(4);
  for (const PieceRunner& runner : {PieceRunner{}, piecesOn(pool)}) {
    for (const std::size_t jobs : {std::size_t{1}, std::size_t{3}, std::size_t{8}}) {
      for (const std::uint64_t count : {0u, 1u, 2u, 100u}) {
        SCOPED_TRACE(::testing::Message() << runner.width << " " << jobs << " " << count);
        std::vector<std::atomic<int>> taken(count);
        std::vector<std::atomic<int>> byJob(jobs);
        EXPECT_TRUE(takePieces(runner, jobs, count, [&](std::size_t j, std::uint64_t k) {
          ++taken[k];
          ++byJob[j];
          return true;
        }));
        for (const auto& t : taken) EXPECT_EQ(t.load(), 1);
        int used = 0;
        for (const auto& b : byJob) used += b.load() > 0 ? 1 : 0;
        EXPECT_LE(static_cast<std::uint64_t>(used), std::min<std::uint64_t>(jobs, count));
      }
    }
  }
  // One job in turn: the refusal of piece 5 is the last piece taken.
  std::vector<std::uint64_t> order;
  EXPECT_FALSE(takePieces(PieceRunner{}, 1, 100, [&](std::size_t, std::uint64_t k) {
    order.push_back(k);
    return k != 5;
  }));
  EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5}));
  // Several: the refusal is the result, and no piece is taken twice.
  std::vector<std::atomic<int>> taken(1000);
  EXPECT_FALSE(takePieces(piecesOn(pool), 4, taken.size(), [&](std::size_t, std::uint64_t k) {
    return ++taken[k] == 1 && k != 10;
  }));
  for (const auto& t : taken) EXPECT_LE(t.load(), 1);
}
