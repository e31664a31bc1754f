// A conversion run in pieces (convert/pcm_conversion.h, convertPiece): pieces
// converted in any order, by several workers at once, each with its own
// working state, give exactly the bytes of one whole pass, on every path
// (copy, exact, computed at the same rate, each kind of rate change) and
// with dither, mixing and routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "convert/pcm_conversion.h"
#include "convert/pcm_conversion_state.h"
#include "tests/memory_conversion.h"
#include "tests/noise.h"

namespace {

struct Case {
  PcmFormat source, target;
};

const Case kCases[] = {
    {{44100, 16, 2}, {44100, 16, 2}},   // copy
    {{22050, 8, 2}, {22050, 24, 2}},    // exact widening
    {{44100, 24, 6}, {44100, 8, 2}},    // same rate: mixing and dither
    {{44100, 16, 2}, {22050, 8, 2}},    // FFT halving, dithered to 8 bits
    {{44100, 16, 1}, {48000, 16, 3}},   // FFT doubling and polyphase, routed to 3 channels
    {{48000, 32, 3}, {44100, 24, 3}},   // FFT low-pass and polyphase in double, odd channels
    {{192000, 24, 2}, {22050, 16, 1}},  // halvings, then FFT low-pass, mixed to mono
    {{44100, 16, 2}, {44101, 16, 2}},   // cubic-interpolated table near 1
    {{8000, 16, 2}, {44100, 24, 2}},    // FFT doubling, then polyphase up 2.76 times
};

struct Converted {
  std::vector<std::uint8_t> whole;
  std::vector<std::uint8_t> pieced;
  std::uint64_t pieces = 0;
};

// The bytes of one pass (convertInOnePass: every piece in turn) and of
// every piece, converted in a shuffled order by `workers` threads, each
// taking every workers-th piece of that order with its own PcmWork.
Converted convertBothWays(const Case& c, const std::vector<std::uint8_t>& source, int workers) {
  Converted out;
  MemoryConversion run(c.source, c.target, source, 0xA5);
  EXPECT_TRUE(run.ready);
  const PcmConversion& conversion = *run.conversion;
  EXPECT_TRUE(run.convertWhole());
  out.whole = run.out;

  // Fresh buffers on the same conversion: each piece keys its own dither.
  out.pieced.assign(run.out.size(), 0x5A);
  PcmBuffers buffers = run.buffers;
  buffers.destination = out.pieced.data();
  out.pieces = conversionPieceCount(conversion, buffers);
  std::vector<std::uint64_t> order(out.pieces);
  for (std::uint64_t i = 0; i < out.pieces; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::vector<int> failures(workers, 0);
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w) {
    threads.emplace_back([&, w] {
      const PcmWorkHandle work = openPieceWork(conversion);
      if (!work) {
        ++failures[w];
        return;
      }
      for (std::size_t i = w; i < order.size(); i += workers)
        if (!convertPiece(conversion, *work, buffers, order[i])) ++failures[w];
    });
  }
  for (std::thread& t : threads) t.join();
  for (int w = 0; w < workers; ++w) EXPECT_EQ(failures[w], 0) << "worker " << w;
  EXPECT_FALSE(convertPiece(conversion, *run.work, buffers, out.pieces));  // one past the last
  return out;
}

}  // namespace

TEST(PcmPieces, PiecesInAnyOrderOnSeveralThreadsGiveTheBytesOfOnePass) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.source.samplingRate << "/" << c.source.bits << "/"
                                      << c.source.channels << " -> " << c.target.samplingRate << "/"
                                      << c.target.bits << "/" << c.target.channels);
    const PcmConversionHandle conversion = openConversion(c.source, c.target);
    ASSERT_TRUE(conversion);
    // Three and a half pieces of output, and a partial frame at the end.
    const std::uint64_t outFrames = conversionPieceFrames(*conversion) * 7 / 2;
    const std::uint64_t inFrames = outFrames * conversion->downFactor / conversion->upFactor + 1;
    const std::vector<std::uint8_t> source =
        noiseBytes(inFrames * c.source.bits / 8 * c.source.channels + 1, 11);
    const Converted out = convertBothWays(c, source, 3);
    EXPECT_EQ(out.pieces, 4u);
    EXPECT_TRUE(out.whole == out.pieced);
  }
}

TEST(PcmPieces, AShortFileIsOnePieceAndAnEmptyOneNone) {
  const Case c{{44100, 16, 2}, {48000, 8, 2}};
  const std::vector<std::uint8_t> source = noiseBytes(4 * 1000, 3);
  const Converted out = convertBothWays(c, source, 1);
  EXPECT_EQ(out.pieces, 1u);
  EXPECT_TRUE(out.whole == out.pieced);
  EXPECT_EQ(convertBothWays(c, {}, 1).pieces, 0u);
}
