// Which copy of the kernels (kernel_copies.h) this process runs. The
// processor is asked once, here; the resampler's kernels and the FFT's
// passes both take their copy from this module, so one conversion never
// mixes the two. Both copies give the same bytes, so the choice changes the
// speed only.
//
// The environment variable PELMORA_KERNELS=portable keeps a process on the
// portable copy whatever the processor has (for comparing the copies'
// output, and for a processor whose AVX2 the detection misjudges); any
// other value, or none, lets the processor decide.
#pragma once

#include "convert/kernels/kernel_copies.h"

// True when the build carries the AVX2 copy, the processor and the system
// support AVX2, and PELMORA_KERNELS does not ask for the portable copy.
[[nodiscard]] bool runsAvx2Kernels();

// The kernel set of the copy this process runs.
template <typename T>
[[nodiscard]] const KernelSet<T>& kernelsInUse();
