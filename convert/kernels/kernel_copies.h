// The converter's inner loops, the resampler's dot products
// (resampler.h), the FFT's passes (fft.h), the FFT low-pass's loops around
// them (fft_lowpass.h) and the sample codec's decoders and encoders
// (sample_codec.h), whose signatures kernel_signatures.h gives, exist in
// copies built from the same bodies: a portable one everywhere, and on
// x86-64 (Linux and Windows) two more built for AVX2 and for AVX-512. All
// compute the same operations in the same order on vectors of the same
// width, with no fused multiply-add in any, so they give the same bits
// (the AVX-512 copy only carries two of those vectors in one register
// where a dot product adds them separately anyway, or two outputs'
// vectors side by side, and runs the FFT's passes, whose lanes are points
// of their own, on vectors of twice the width). Each copy is one
// translation unit (portable_copy.cpp, avx2_copy.cpp, avx512_copy.cpp)
// that includes kernel_copy.h in its own namespace and hands out its
// kernels as one set; which set a process runs is decided once, by
// kernel_dispatch.h.
#pragma once

#include <cstdint>

#include "convert/kernels/kernel_signatures.h"
#include "convert/tpdf_dither.h"

template <typename T>
struct KernelSet {
  // The resampler's slice kernels, one per table layout (polyphase_table.h).
  SliceKernel<T> exact = nullptr;
  SliceKernel<T> symmetric = nullptr;
  SliceKernel<T> interpolated = nullptr;
  FftPasses<T> fftForward = nullptr;
  FftPasses<T> fftInverseScaled = nullptr;
  // The computed decoder and encoder of a depth (kernel_dispatch.h:
  // selectDecoder, selectEncoder).
  DecodeFrames<T> (*decoderFor)(std::uint32_t bits) = nullptr;
  EncodeFrames<T> (*encoderFor)(std::uint32_t bits, DitherShape dither) = nullptr;
  FilterPairKernel<float, T> filterPairSingle = nullptr;
  FilterPairKernel<double, T> filterPairDouble = nullptr;
  // The shifted exact kernel for rows of `taps`, nullptr where the copy has
  // none for them (then the resampler writes the offsets out for exact).
  ShiftedSliceKernel<T> (*exactShiftedFor)(std::int64_t taps) = nullptr;
};

template <typename T>
[[nodiscard]] const KernelSet<T>& portableKernels();
// Present only in builds that define PELMORA_AVX2_KERNELS.
template <typename T>
[[nodiscard]] const KernelSet<T>& avx2Kernels();
// Present only in builds that define PELMORA_AVX512_KERNELS.
template <typename T>
[[nodiscard]] const KernelSet<T>& avx512Kernels();
