// The AVX-512 copy's short-row exact kernels (avx512_short_rows.h): the
// polyphase bodies in a namespace of their own, with the wide registers
// (KERNEL_WIDE_DOTS), of which only the paired short rows are used here.
#define KERNEL_NAMESPACE avx512_short_kernels
// Stays at 32 although the unit has 64-byte registers: a dot product's lanes are partial sums, so
// wider vectors would add in another order and round differently.
#define KERNEL_VECTOR_BYTES 32
#define KERNEL_WIDE_DOTS 1
#include "convert/kernels/kernel_vectors.h"
// The vectors first, as kernel_copy.h includes them.
#include "convert/kernels/avx512_short_rows.h"
#include "convert/kernels/polyphase_kernel_body.h"

// exactSlice in avx512_copy.cpp asks this on each call; on false it picks between the wide-row
// kernel and the AVX2 copy's by the row length.
template <typename T>
bool avx512PairsRows(std::int64_t taps) {
  return avx512_short_kernels::pairsRows<T>(taps);
}

// Does not test taps itself, so the caller must first have had true from avx512PairsRows for the
// same T and taps.
template <typename T>
void avx512PairedExactSlice(const T* window, std::int64_t channelStride, int channels,
                            const T* table, std::int64_t taps, const std::int64_t* offsets,
                            const std::int64_t* rows, const T* fractions, std::int64_t count,
                            std::int64_t period, T* const* out) {
  avx512_short_kernels::pairedExactSlice(window, channelStride, channels, table, taps, offsets,
                                         rows, fractions, count, period, out);
}

template <typename T>
SliceKernel<T> avx512FoldedSliceFor(std::int64_t taps) {
  // The null is an expected answer, on which symmetricSlice in avx512_copy.cpp takes the AVX2
  // copy's folded kernel.
  if (!avx512_short_kernels::pairsFoldedRows<T>(taps)) return nullptr;
  return &avx512_short_kernels::pairedSymmetricSlice<T>;
}

// Its address goes into the kernel set as exactShiftedFor, so the signature must keep matching
// that field.
template <typename T>
ShiftedSliceKernel<T> avx512ShiftedExactFor(std::int64_t taps) {
  return avx512_short_kernels::shiftedPairedSliceFor<T>(taps);
}

// The template bodies are visible in this unit alone, so other units link to these instantiations;
// another sample type would need its own line for each function.
template bool avx512PairsRows<float>(std::int64_t);
template bool avx512PairsRows<double>(std::int64_t);
template void avx512PairedExactSlice<float>(const float*, std::int64_t, int, const float*,
                                            std::int64_t, const std::int64_t*, const std::int64_t*,
                                            const float*, std::int64_t, std::int64_t,
                                            float* const*);
template void avx512PairedExactSlice<double>(const double*, std::int64_t, int, const double*,
                                             std::int64_t, const std::int64_t*, const std::int64_t*,
                                             const double*, std::int64_t, std::int64_t,
                                             double* const*);
template SliceKernel<float> avx512FoldedSliceFor<float>(std::int64_t);
template SliceKernel<double> avx512FoldedSliceFor<double>(std::int64_t);
template ShiftedSliceKernel<float> avx512ShiftedExactFor<float>(std::int64_t);
template ShiftedSliceKernel<double> avx512ShiftedExactFor<double>(std::int64_t);
