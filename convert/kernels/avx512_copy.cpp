// The AVX-512 copy of the kernels (kernel_copies.h): the AVX2 copy but for
// the exact slice kernel on rows of seven vectors and more, for the short
// rows of 16 to 32 taps, for an integer decimation's folded rows of 16 to
// 32 pairs and for the FFT and the FFT low-pass's loops. The
// long rows' dot products hold each pair of 32-byte vectors they add
// separately in one 64-byte register (KERNEL_WIDE_DOTS): half the
// instructions for the same operations; the short rows hold two outputs
// side by side in one such register (avx512_short_rows.h), as do the
// folded rows, two outputs of a channel. The FFT's bodies
// are built a second time, on 64-byte vectors: there every lane is a point
// of its own, computed by the same operations on the same values (the same
// twiddles) in the same order whatever the width, so the width changes no
// bit, while a dot product's would (its lanes are partial sums). The
// codec, where the processor runs it, is the one of avx512_codec.h. Only
// this unit, the codec's and the short rows' are compiled for AVX-512 (F
// and VL, the codec's for more); run only where kernel_dispatch.h finds
// it.
#define KERNEL_NAMESPACE avx512_kernels
#define KERNEL_VECTOR_BYTES 32
#define KERNEL_WIDE_DOTS 1
#include "convert/kernels/kernel_vectors.h"
// The vectors first, as kernel_copy.h includes them.
#include "convert/kernels/avx512_codec.h"
#include "convert/kernels/kernel_copies.h"
#include "convert/kernels/polyphase_kernel_body.h"
// The short rows', built apart (avx512_short_rows.h).
#include "convert/kernels/avx512_short_rows.h"
#undef KERNEL_NAMESPACE
#undef KERNEL_VECTOR_BYTES
#undef KERNEL_WIDE_DOTS

#define KERNEL_NAMESPACE avx512_fft_kernels
#define KERNEL_VECTOR_BYTES 64
#include "convert/kernels/kernel_vectors.h"
// The vectors first, as kernel_copy.h includes them.
#include "convert/kernels/fft_body.h"
#include "convert/kernels/fft_lowpass_body.h"

namespace {

// Short rows with two outputs side by side, rows long enough for the wide
// registers here, others by the AVX2 copy's kernel (built for AVX-512,
// that ran a few per cent slower).
template <typename T>
void exactSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                const T* fractions, std::int64_t count, std::int64_t period, T* const* out) {
  if (avx512PairsRows<T>(taps))
    return avx512PairedExactSlice(window, channelStride, channels, table, taps, offsets, rows,
                                  fractions, count, period, out);
  const SliceKernel<T> kernel = taps >= avx512_kernels::kWideRows * avx512_kernels::kLanesOf<T>
                                    ? &avx512_kernels::exactSlice<T>
                                    : avx2Kernels<T>().exact;
  kernel(window, channelStride, channels, table, taps, offsets, rows, fractions, count, period,
         out);
}

// Folded rows of the lengths a halving takes with two outputs side by
// side, others by the AVX2 copy's kernel.
template <typename T>
void symmetricSlice(const T* window, std::int64_t channelStride, int channels, const T* table,
                    std::int64_t taps, const std::int64_t* offsets, const std::int64_t* rows,
                    const T* fractions, std::int64_t count, std::int64_t period, T* const* out) {
  SliceKernel<T> kernel = avx512FoldedSliceFor<T>(taps);
  if (kernel == nullptr) kernel = avx2Kernels<T>().symmetric;
  kernel(window, channelStride, channels, table, taps, offsets, rows, fractions, count, period,
         out);
}

}  // namespace

template <typename T>
const KernelSet<T>& avx512Kernels() {
  static const KernelSet<T> set = [] {
    KernelSet<T> kernels = avx2Kernels<T>();
    kernels.exact = &exactSlice<T>;
    kernels.symmetric = &symmetricSlice<T>;
    kernels.exactShiftedFor = &avx512ShiftedExactFor<T>;
    kernels.fftForward = &avx512_fft_kernels::forward<T>;
    kernels.fftInverseScaled = &avx512_fft_kernels::inverseScaled<T>;
    kernels.filterPairSingle = &avx512_fft_kernels::filterPairIn<float, T>;
    kernels.filterPairDouble = &avx512_fft_kernels::filterPairIn<double, T>;
    if (avx512CodecRuns()) {
      kernels.decoderFor = &avx512DecoderFor<T>;
      kernels.encoderFor = &avx512EncoderFor<T>;
    }
    return kernels;
  }();
  return set;
}

template const KernelSet<float>& avx512Kernels<float>();
template const KernelSet<double>& avx512Kernels<double>();
