// The AVX2/FMA copy of the kernels against the portable copy on the same
// input (convert/kernel_copies.h): both compute the same sums, in vectors
// of different widths and with fused multiply-adds in one of them, so they
// agree to within a few roundings of the precision (measured: at most a
// fifth of the stated bound). Skipped where the
// processor (or the build) has no AVX2 copy to run.
#include "convert/kernel_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "convert/cpu_features.h"
#include "convert/polyphase_table.h"

namespace {

template <typename T>
std::vector<T> noise(std::size_t count, std::uint32_t seed) {
  std::vector<T> values(count);
  for (T& v : values) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<T>(static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
  }
  return values;
}

// One chunk of outputs of three channels, the same for both copies: window
// and table of random values in [-1, 1), outputs of rows taken in turn.
// tableRowLength is the stored row's length (the layout's), window offsets
// start far enough in for a folded row's reads on either side.
struct Chunk {
  static constexpr int kChannels = 3;
  static constexpr std::int64_t kCount = 300;
  std::int64_t taps = 0;
  std::int64_t rows = 0;
  std::int64_t period = 0;
  std::int64_t stride = 0;
  std::vector<std::int64_t> offsets, rowOf;
  // Bound on what each output sums: the largest |coefficient row| sum,
  // the window values being within 1, times two for folded pairs.
  double magnitude = 0;
};

template <typename T>
struct ChunkData {
  Chunk shape;
  std::vector<T> window, table, fractions;
};

template <typename T>
ChunkData<T> makeChunk(std::int64_t taps, std::int64_t rows, std::int64_t rowLength,
                       std::int64_t period) {
  ChunkData<T> d;
  Chunk& c = d.shape;
  c.taps = taps;
  c.rows = rows;
  c.period = period;
  c.stride = Chunk::kCount * 2 + 4 * taps + 64;
  d.window = noise<T>(static_cast<std::size_t>(c.stride * Chunk::kChannels), 17);
  d.table = noise<T>(static_cast<std::size_t>(rows * rowLength + kTapAlignment), 23);
  for (std::int64_t i = 0; i < Chunk::kCount; ++i) {
    c.offsets.push_back(2 * taps + 16 + i + i / 3);
    c.rowOf.push_back(i % period % rows);
    d.fractions.push_back(static_cast<T>(static_cast<double>(i % 7) / 7.0));
  }
  c.magnitude = 2.0 * static_cast<double>(rowLength);
  return d;
}

template <typename T>
std::vector<std::vector<T>> runChunk(ChunkKernel<T> kernel, const ChunkData<T>& d) {
  std::vector<std::vector<T>> out(Chunk::kChannels, std::vector<T>(Chunk::kCount));
  T* planes[Chunk::kChannels];
  for (int c = 0; c < Chunk::kChannels; ++c) planes[c] = out[c].data();
  kernel(d.window.data(), d.shape.stride, Chunk::kChannels, d.table.data(), d.shape.taps,
         d.shape.offsets.data(), d.shape.rowOf.data(), d.fractions.data(), Chunk::kCount,
         d.shape.period, planes);
  return out;
}

// Largest difference of the two copies' outputs, relative to what the
// outputs sum (in the precision's epsilon).
template <typename T>
double chunkDifference(ChunkKernel<T> KernelSet<T>::*kernel, const ChunkData<T>& d) {
  const auto avx2 = runChunk(kernelsInUse<T>().*kernel, d);
  const auto portable = runChunk(portableKernels<T>().*kernel, d);
  double worst = 0;
  for (int c = 0; c < Chunk::kChannels; ++c)
    for (std::int64_t i = 0; i < Chunk::kCount; ++i)
      worst = std::max(
          worst, std::abs(static_cast<double>(avx2[c][i]) - static_cast<double>(portable[c][i])));
  return worst / d.shape.magnitude / std::numeric_limits<T>::epsilon();
}

template <typename T>
void compareChunkKernels() {
  for (std::int64_t taps : {8, 16, 24, 40, 64, 200}) {
    SCOPED_TRACE(::testing::Message() << taps << " taps");
    // Exact rows, period 5 (two outputs of a row at a time and single ones).
    EXPECT_LT(chunkDifference(&KernelSet<T>::exact, makeChunk<T>(taps, 5, taps, 5)), 4.0)
        << "exact";
    // Folded rows, two of them (L = 2): stored taps + kTapAlignment apart.
    EXPECT_LT(
        chunkDifference(&KernelSet<T>::symmetric, makeChunk<T>(taps, 2, taps + kTapAlignment, 2)),
        4.0)
        << "folded";
    // Cubic rows: four coefficient rows per table row.
    EXPECT_LT(chunkDifference(&KernelSet<T>::interpolated, makeChunk<T>(taps, 9, 4 * taps, 9)), 4.0)
        << "cubic";
  }
}

template <typename S>
double fftDifference(std::int64_t n) {
  FftOf<S> fft;
  EXPECT_TRUE(openFft(fft, n));
  FftOf<S> portable = fft;
  portable.forwardPasses = portableKernels<S>().fftForward;
  portable.inversePasses = portableKernels<S>().fftInverseScaled;
  std::vector<S> re = noise<S>(static_cast<std::size_t>(n), 5), im = noise<S>(n, 7);
  std::vector<S> pre = re, pim = im;
  fft.forward(re.data(), im.data());
  portable.forward(pre.data(), pim.data());
  double worst = 0, peak = 0;
  for (std::int64_t k = 0; k < n; ++k) {
    worst = std::max(worst, std::hypot(static_cast<double>(re[k] - pre[k]),
                                       static_cast<double>(im[k] - pim[k])));
    peak = std::max(peak, std::hypot(static_cast<double>(re[k]), static_cast<double>(im[k])));
  }
  fft.inverseScaled(re.data(), im.data());
  portable.inverseScaled(pre.data(), pim.data());
  for (std::int64_t i = 0; i < n; ++i)
    worst = std::max(worst, std::hypot(static_cast<double>(re[i] - pre[i]),
                                       static_cast<double>(im[i] - pim[i])) /
                                static_cast<double>(n));
  return worst / peak / std::numeric_limits<S>::epsilon() / std::log2(static_cast<double>(n));
}

}  // namespace

TEST(KernelCopies, ChunkKernelsAgreeWithThePortableOnes) {
  if (!runsAvx2Kernels()) GTEST_SKIP() << "no AVX2 copy runs here";
  compareChunkKernels<float>();
  compareChunkKernels<double>();
}

TEST(KernelCopies, FftPassesAgreeWithThePortableOnes) {
  if (!runsAvx2Kernels()) GTEST_SKIP() << "no AVX2 copy runs here";
  // Within two roundings per radix-2 step, relative to the spectrum's peak.
  for (std::int64_t n : {8, 16, 64, 1024, 8192}) {
    EXPECT_LT(fftDifference<float>(n), 2.0) << "float, size " << n;
    EXPECT_LT(fftDifference<double>(n), 2.0) << "double, size " << n;
  }
}
