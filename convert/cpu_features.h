// Which copy of the kernels (kernel_copies.h) this process runs. The
// processor is asked once, here; the resampler's kernels and the FFT's
// passes both take their copy from this module, so one conversion never
// mixes the two.
#pragma once

#include "convert/kernel_copies.h"

// True when the build carries the AVX2/FMA copy and the processor has both
// AVX2 and FMA.
[[nodiscard]] bool runsAvx2Kernels();

// The kernel set of the copy this process runs.
template <typename T>
[[nodiscard]] const KernelSet<T>& kernelsInUse();
