// Which copy of the kernels (kernel_copies.h) this process runs, and each
// kernel of that copy. The processor is asked once, here; the resampler's
// kernels, the FFT's passes, the FFT low-pass's loops and the sample
// codec's computed decoders and encoders all come from this module, so one
// conversion never mixes the two copies. Both copies give the same bytes,
// so the choice changes the speed only.
//
// The environment variable PELMORA_KERNELS=portable keeps a process on the
// portable copy whatever the processor has (for comparing the copies'
// output, and for a processor whose AVX2 the detection misjudges); any
// other value, or none, lets the processor decide.
#pragma once

#include <cstdint>
#include <vector>

#include "convert/kernels/kernel_copies.h"
#include "convert/kernels/kernel_signatures.h"
#include "convert/tpdf_dither.h"

// Every copy this build carries and this processor can run, the portable
// one first and the widest last (the one kernelsInUse picks unless
// PELMORA_KERNELS asks for the portable one): for comparing them.
template <typename T>
[[nodiscard]] std::vector<const KernelSet<T>*> runnableKernelCopies();

// The kernel set of the copy this process runs.
template <typename T>
[[nodiscard]] const KernelSet<T>& kernelsInUse();

// The resampler's kernel for a table layout (polyphase_table.h):
// interpolated, the table holds cubic rows; symmetric, one folded row.
template <typename T>
[[nodiscard]] SliceKernel<T> selectSliceKernel(bool interpolated, bool symmetric);
// The shifted exact kernel (kernel_signatures.h) for exact rows of `taps`,
// or nullptr where the copy in use has none for them.
template <typename T>
[[nodiscard]] ShiftedSliceKernel<T> selectShiftedExactKernel(std::int64_t taps);
// The computed decoder of a depth: bits is 8, 16, 24 or 32; anything else
// gives nullptr.
template <typename T>
[[nodiscard]] DecodeFrames<T> selectDecoder(std::uint32_t bits);
// The computed encoder of a depth, as selectDecoder. dither: the TPDF
// dither added before rounding (tpdf_dither.h: ditherShapeFor; none for
// targets of 24 bits and more). A float encoder exists only for targets of
// 8 and 16 bits.
template <typename T>
[[nodiscard]] EncodeFrames<T> selectEncoder(std::uint32_t bits, DitherShape dither);
// The source fingerprint's stripes of two blocks side by side
// (source_fingerprint.h: addSideBySide); nullptr where the copy in use has
// nothing faster than taking one block after the other.
[[nodiscard]] StripePairs selectStripePairs();
