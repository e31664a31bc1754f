// The converter's inner loops, the resampler's dot products
// (polyphase_kernel.h), the FFT's passes (fft.h) and the sample codec's
// decoders and encoders (sample_codec.h), exist in copies built from the
// same bodies: a portable one everywhere, and on Linux x86-64 one
// more built for AVX2 and FMA. Each copy is one translation unit
// (kernels_portable.cpp, kernels_avx2.cpp) that includes kernel_copy.h in
// its own namespace and hands out its kernels as one set; which set a
// process runs is decided once, by cpu_features.h.
#pragma once

#include "convert/fft.h"
#include "convert/polyphase_kernel.h"
#include "convert/sample_codec.h"

template <typename T>
struct KernelSet {
  // The resampler's chunk kernels, one per table layout (polyphase_table.h).
  ChunkKernel<T> exact = nullptr;
  ChunkKernel<T> symmetric = nullptr;
  ChunkKernel<T> interpolated = nullptr;
  FftPasses<T> fftForward = nullptr;
  FftPasses<T> fftInverseScaled = nullptr;
  // The computed decoder and encoder of a depth (sample_codec.h:
  // selectDecoder, selectEncoder).
  DecodeFrames<T> (*decoderFor)(std::uint32_t bits) = nullptr;
  EncodeFrames<T> (*encoderFor)(std::uint32_t bits, bool dither) = nullptr;
};

template <typename T>
[[nodiscard]] const KernelSet<T>& portableKernels();
// Present only in builds that define PELMORA_AVX2_KERNELS.
template <typename T>
[[nodiscard]] const KernelSet<T>& avx2Kernels();
