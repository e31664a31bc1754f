// The AVX2 and AVX-512 copies of the kernels against the portable copy on
// the same input (convert/kernels/kernel_copies.h): all compute the same
// operations in the same order, so their outputs must be the same bits, not
// merely close. A difference here is a file that converts to other bytes on
// another processor, or in the Windows build. Each copy the processor (and
// the build) can run is compared; skipped where there is none but the
// portable one.
#include "convert/kernels/kernel_copies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "convert/fft_lowpass.h"
#include "convert/kernels/kernel_dispatch.h"
#include "convert/polyphase_table.h"
#include "tests/fft_tables.h"
#include "tests/noise.h"

namespace {

// The copies to compare with the portable one.
template <typename T>
std::vector<const KernelSet<T>*> vectorCopies() {
  std::vector<const KernelSet<T>*> copies = runnableKernelCopies<T>();
  copies.erase(copies.begin());
  return copies;
}

template <typename T>
std::vector<T> noise(std::size_t count, std::uint32_t seed) {
  std::vector<T> values(count);
  Noise noise(seed);
  for (T& v : values) v = static_cast<T>(noise.uniform());
  return values;
}

// The bit pattern of a value.
template <typename T>
auto bitsOf(T v) {
  if constexpr (sizeof(T) == sizeof(std::uint32_t))
    return std::bit_cast<std::uint32_t>(v);
  else
    return std::bit_cast<std::uint64_t>(v);
}

// Equal as bit patterns (so a sign of zero or a last bit counts).
template <typename T>
::testing::AssertionResult sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < a.size(); ++i)
    if (bitsOf(a[i]) != bitsOf(b[i]))
      return ::testing::AssertionFailure()
             << "first difference at " << i << ": " << a[i] << " against " << b[i];
  return ::testing::AssertionSuccess();
}

// One slice of outputs of three channels, the same for both copies: window
// and table of random values in [-1, 1), outputs of rows taken in turn.
// rowLength is the stored row's length (the layout's), window offsets
// start far enough in for a folded row's reads on either side.
template <typename T>
struct ChunkData {
  static constexpr int kChannels = 3;
  static constexpr std::int64_t kCount = 300;
  std::int64_t taps = 0;
  std::int64_t period = 0;
  std::int64_t stride = 0;
  std::vector<std::int64_t> offsets, rowOf;
  std::vector<T> window, table, fractions;
};

template <typename T>
ChunkData<T> makeChunk(std::int64_t taps, std::int64_t rows, std::int64_t rowLength,
                       std::int64_t period) {
  ChunkData<T> d;
  d.taps = taps;
  d.period = period;
  d.stride = ChunkData<T>::kCount * 2 + 4 * taps + 64;
  d.window = noise<T>(static_cast<std::size_t>(d.stride * ChunkData<T>::kChannels), 17);
  d.table = noise<T>(static_cast<std::size_t>(rows * rowLength + kTapAlignment), 23);
  for (std::int64_t i = 0; i < ChunkData<T>::kCount; ++i) {
    d.offsets.push_back(2 * taps + 16 + i + i / 3);
    d.rowOf.push_back(i % period % rows);
    d.fractions.push_back(static_cast<T>(static_cast<double>(i % 7) / 7.0));
  }
  return d;
}

// Every channel's outputs, one after another.
template <typename T>
std::vector<T> runChunk(SliceKernel<T> kernel, const ChunkData<T>& d) {
  constexpr int kChannels = ChunkData<T>::kChannels;
  std::vector<T> out(kChannels * ChunkData<T>::kCount);
  T* planes[kChannels];
  for (int c = 0; c < kChannels; ++c) planes[c] = out.data() + c * ChunkData<T>::kCount;
  kernel(d.window.data(), d.stride, kChannels, d.table.data(), d.taps, d.offsets.data(),
         d.rowOf.data(), d.fractions.data(), ChunkData<T>::kCount, d.period, planes);
  return out;
}

// The same for a shifted kernel, handed the offsets as positions 16
// below them and a shift of 16.
template <typename T>
std::vector<T> runShiftedChunk(ShiftedSliceKernel<T> kernel, const ChunkData<T>& d) {
  constexpr int kChannels = ChunkData<T>::kChannels;
  constexpr std::int64_t kShift = 16;
  std::vector<T> out(kChannels * ChunkData<T>::kCount);
  T* planes[kChannels];
  for (int c = 0; c < kChannels; ++c) planes[c] = out.data() + c * ChunkData<T>::kCount;
  std::vector<std::int64_t> positions;
  for (std::int64_t offset : d.offsets) positions.push_back(offset - kShift);
  kernel(d.window.data(), d.stride, kChannels, d.table.data(), d.taps, positions.data(), kShift,
         d.rowOf.data(), ChunkData<T>::kCount, d.period, planes);
  return out;
}

template <typename T>
void compareSliceKernels(const KernelSet<T>& avx2) {
  const KernelSet<T>& portable = portableKernels<T>();
  // Row lengths of the unrolled short rows (16, 24, 32) and others, with
  // a last odd vector and without.
  for (std::int64_t taps : {8, 16, 24, 32, 40, 64, 200, 424}) {
    SCOPED_TRACE(::testing::Message() << taps << " taps");
    // Exact rows: period 5 (two outputs of a row at a time and single
    // ones), period 1 (a channel in output order) and period 21 (blocks of
    // consecutive rows repeated, and the rows and outputs left over).
    for (std::int64_t period : {1, 5, 21}) {
      const auto exact = makeChunk<T>(taps, std::max<std::int64_t>(5, period), taps, period);
      EXPECT_TRUE(sameBits(runChunk(avx2.exact, exact), runChunk(portable.exact, exact)))
          << "exact, period " << period;
      const ShiftedSliceKernel<T> shifted =
          avx2.exactShiftedFor != nullptr ? avx2.exactShiftedFor(taps) : nullptr;
      if (shifted != nullptr) {
        EXPECT_TRUE(sameBits(runShiftedChunk(shifted, exact), runChunk(portable.exact, exact)))
            << "shifted exact, period " << period;
      }
    }
    // Folded rows, two of them (L = 2): stored taps + kTapAlignment apart.
    const auto folded = makeChunk<T>(taps, 2, taps + kTapAlignment, 2);
    EXPECT_TRUE(sameBits(runChunk(avx2.symmetric, folded), runChunk(portable.symmetric, folded)))
        << "folded";
    // One folded row (L = 1, an integer decimation): every output on row
    // 0, windows two samples apart as a halving's, then unevenly apart.
    for (bool halving : {true, false}) {
      auto decimation = makeChunk<T>(taps, 1, taps + kTapAlignment, 1);
      if (halving)
        for (std::int64_t i = 0; i < ChunkData<T>::kCount; ++i)
          decimation.offsets[i] = 2 * taps + 16 + 2 * i;
      EXPECT_TRUE(
          sameBits(runChunk(avx2.symmetric, decimation), runChunk(portable.symmetric, decimation)))
          << "folded, one row, " << (halving ? "halving" : "uneven windows");
    }
    // Cubic rows: four coefficient rows per table row.
    const auto cubic = makeChunk<T>(taps, 9, 4 * taps, 9);
    EXPECT_TRUE(
        sameBits(runChunk(avx2.interpolated, cubic), runChunk(portable.interpolated, cubic)))
        << "cubic";
  }
}

template <typename S>
void compareFftPasses(const KernelSet<S>& copy) {
  for (std::int64_t n : {8, 16, 32, 64, 1024, 8192}) {
    SCOPED_TRACE(::testing::Message() << "size " << n);
    FftOf<S> fft;
    ASSERT_TRUE(openTransform(fft, n));
    fft.forwardPasses = copy.fftForward;
    fft.inversePasses = copy.fftInverseScaled;
    FftOf<S> portable = fft;
    portable.forwardPasses = portableKernels<S>().fftForward;
    portable.inversePasses = portableKernels<S>().fftInverseScaled;
    std::vector<S> re = noise<S>(static_cast<std::size_t>(n), 5);
    std::vector<S> im = noise<S>(static_cast<std::size_t>(n), 7);
    std::vector<S> pre = re, pim = im;
    fft.forward(re.data(), im.data());
    portable.forward(pre.data(), pim.data());
    EXPECT_TRUE(sameBits(re, pre)) << "forward, real parts";
    EXPECT_TRUE(sameBits(im, pim)) << "forward, imaginary parts";
    fft.inverseScaled(re.data(), im.data());
    portable.inverseScaled(pre.data(), pim.data());
    EXPECT_TRUE(sameBits(re, pre)) << "inverse, real parts";
    EXPECT_TRUE(sameBits(im, pim)) << "inverse, imaginary parts";
  }
}

// The FFT low-pass's loops around its transforms, halving, doubling and at
// the same rate, in both transform precisions.
template <typename S, typename T>
void compareFilterPair(const KernelSet<S>& transforms, const KernelSet<T>& copy,
                       FilterPairKernel<S, T> KernelSet<T>::*kernel) {
  for (const auto& [decimation, interpolation] : {std::pair{1, 1}, {2, 1}, {1, 2}}) {
    SCOPED_TRACE(::testing::Message() << "decimation " << decimation << ", interpolation "
                                      << interpolation << ", transform of " << sizeof(S));
    constexpr std::int64_t kSize = 1024;
    FftWork<S> work[2];
    for (FftWork<S>& w : work) {
      ASSERT_TRUE(openTransform(w.fft, kSize));
      ASSERT_TRUE(openTransform(w.half, kSize / 2));
      w.response = noise<S>(kSize, 3);
      w.scratch.assign(2 * kSize + kSize + 4 * kFftTableGap, S(0));
    }
    work[0].fft.forwardPasses = transforms.fftForward;
    work[0].fft.inversePasses = transforms.fftInverseScaled;
    work[0].half.forwardPasses = transforms.fftForward;
    work[0].half.inversePasses = transforms.fftInverseScaled;
    work[1].fft.forwardPasses = portableKernels<S>().fftForward;
    work[1].fft.inversePasses = portableKernels<S>().fftInverseScaled;
    work[1].half.forwardPasses = portableKernels<S>().fftForward;
    work[1].half.inversePasses = portableKernels<S>().fftInverseScaled;
    const std::vector<T> first = noise<T>(kSize, 11), second = noise<T>(kSize, 13);
    const std::int64_t outputs = kSize / 2 / decimation;
    std::vector<T> out[2][2];
    const KernelSet<T>* sets[2] = {&copy, &portableKernels<T>()};
    for (int k = 0; k < 2; ++k) {
      out[k][0].assign(outputs, T(0));
      out[k][1].assign(outputs, T(0));
      (sets[k]->*kernel)(work[k], decimation, interpolation, first.data(), second.data(),
                         out[k][0].data(), out[k][1].data(), 8, outputs);
    }
    EXPECT_TRUE(sameBits(out[0][0], out[1][0]));
    EXPECT_TRUE(sameBits(out[0][1], out[1][1]));
  }
}

// The encoders, dither included, and the decoders, for every depth each
// precision serves; a frame count that leaves a rest after every vector
// step.
template <typename T>
void compareCodecs(const KernelSet<T>& avx2) {
  const KernelSet<T>& portable = portableKernels<T>();
  constexpr std::int64_t kFrames = 1001;
  for (std::uint32_t bits : {8u, 16u, 24u, 32u}) {
    for (int channels : {1, 2, 3}) {
      for (DitherShape dither : {DITHER_NONE, DITHER_FLAT, DITHER_HIGH_PASS}) {
        SCOPED_TRACE(::testing::Message() << bits << " bits, " << channels << " channels"
                                          << ", dither " << dither);
        if (avx2.encoderFor(bits, dither) == nullptr) continue;
        std::vector<T> values = noise<T>(static_cast<std::size_t>(channels * kFrames), 29);
        for (std::size_t i = 0; i < values.size(); i += 97) values[i] *= T(1.5);  // saturate
        const T* planes[3] = {values.data(), values.data() + kFrames, values.data() + 2 * kFrames};
        const std::size_t bytes = static_cast<std::size_t>(channels * kFrames) * bits / 8;
        std::vector<std::uint8_t> a(bytes), b(bytes);
        avx2.encoderFor(bits, dither)(planes, channels, kFrames, 12345, 0, 0x5EED1234ABCDull,
                                      a.data());
        portable.encoderFor(bits, dither)(planes, channels, kFrames, 12345, 0, 0x5EED1234ABCDull,
                                          b.data());
        EXPECT_EQ(a, b) << "encoded";
        if (dither != DITHER_NONE) continue;
        std::vector<T> da(values.size()), db(values.size());
        T* outA[3] = {da.data(), da.data() + kFrames, da.data() + 2 * kFrames};
        T* outB[3] = {db.data(), db.data() + kFrames, db.data() + 2 * kFrames};
        avx2.decoderFor(bits)(a.data(), channels, kFrames, outA);
        portable.decoderFor(bits)(a.data(), channels, kFrames, outB);
        EXPECT_TRUE(sameBits(da, db)) << "decoded";
      }
    }
  }
}

class KernelCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    if (vectorCopies<float>().empty()) GTEST_SKIP() << "no copy but the portable one runs here";
  }
};

}  // namespace

TEST_F(KernelCopies, SliceKernelsGiveThePortableBits) {
  for (const KernelSet<float>* copy : vectorCopies<float>()) compareSliceKernels(*copy);
  for (const KernelSet<double>* copy : vectorCopies<double>()) compareSliceKernels(*copy);
}

TEST_F(KernelCopies, FftPassesGiveThePortableBits) {
  for (const KernelSet<float>* copy : vectorCopies<float>()) compareFftPasses(*copy);
  for (const KernelSet<double>* copy : vectorCopies<double>()) compareFftPasses(*copy);
}

TEST_F(KernelCopies, FftLowpassLoopsGiveThePortableBits) {
  const std::vector<const KernelSet<float>*> floats = vectorCopies<float>();
  const std::vector<const KernelSet<double>*> doubles = vectorCopies<double>();
  for (std::size_t k = 0; k < floats.size(); ++k) {
    SCOPED_TRACE(::testing::Message() << "copy " << k + 1);
    const KernelSet<float>& f = *floats[k];
    const KernelSet<double>& d = *doubles[k];
    compareFilterPair<float, float>(f, f, &KernelSet<float>::filterPairSingle);
    compareFilterPair<double, float>(d, f, &KernelSet<float>::filterPairDouble);
    compareFilterPair<float, double>(f, d, &KernelSet<double>::filterPairSingle);
    compareFilterPair<double, double>(d, d, &KernelSet<double>::filterPairDouble);
  }
}

TEST_F(KernelCopies, CodecsGiveThePortableBytes) {
  for (const KernelSet<float>* copy : vectorCopies<float>()) compareCodecs(*copy);
  for (const KernelSet<double>* copy : vectorCopies<double>()) compareCodecs(*copy);
}
