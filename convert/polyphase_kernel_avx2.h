// The same kernels built for processors with AVX2 and FMA (Linux x86-64
// builds only; the portable copy serves everywhere else).
#pragma once

#include "convert/polyphase_kernel.h"

template <typename T>
[[nodiscard]] ChunkKernel<T> avx2ChunkKernel(bool interpolated, bool symmetric);
