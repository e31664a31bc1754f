// The AVX-512 copy's exact kernels for the short rows (16 to 32 taps: the
// followers after the FFT stages), which hold two outputs side by side in
// one 64-byte register (polyphase_kernel_body.h: pairedExactSlice), and
// the folded kernel of an integer decimation, likewise paired. They
// are built in a unit of their own (avx512_short_rows.cpp, compiled as
// avx512_copy.cpp is), for avx512_copy.cpp to hand out: in that unit their
// many instantiations changed how the compiler inlined the FFT's bodies
// (two of its loops came out called instead of inlined, some per cent
// slower at 24 bits). Run only where kernel_dispatch.h finds AVX-512.
#pragma once

#include <cstdint>

#include "convert/kernels/kernel_signatures.h"

// Whether the kernels below serve rows of `taps` (those that fit in the
// registers with their pairs).
template <typename T>
[[nodiscard]] bool avx512PairsRows(std::int64_t taps);
// A SliceKernel for exact rows that avx512PairsRows admits.
template <typename T>
void avx512PairedExactSlice(const T* window, std::int64_t channelStride, int channels,
                            const T* table, std::int64_t taps, const std::int64_t* offsets,
                            const std::int64_t* rows, const T* fractions, std::int64_t count,
                            std::int64_t period, T* const* out);
// The folded kernel (SliceKernel) for rows of `taps` pairs with two
// outputs side by side (polyphase_kernel_body.h: pairedSymmetricSlice: an
// integer decimation's slices, others as the AVX2 copy), or nullptr where
// it has none for them.
template <typename T>
[[nodiscard]] SliceKernel<T> avx512FoldedSliceFor(std::int64_t taps);
// The shifted exact kernel (kernel_signatures.h) for rows of `taps`, or
// nullptr where avx512PairsRows does not admit them.
template <typename T>
[[nodiscard]] ShiftedSliceKernel<T> avx512ShiftedExactFor(std::int64_t taps);
