/*
 * Compiles the shared kernel bodies as an AVX2 copy and selects among them by layout.
 */
#include "convert/polyphase_kernel_avx2.h"

// The separate namespace keeps the linker from merging these templates with another copy's.
#define KERNEL_NAMESPACE avx2_kernels
#define KERNEL_VECTOR_BYTES 32
#include "convert/polyphase_kernel_impl.h"
#undef KERNEL_NAMESPACE
#undef KERNEL_VECTOR_BYTES

template <typename T>
ChunkKernel<T> avx2ChunkKernel(bool interpolated, bool symmetric) {
  if (interpolated) return &avx2_kernels::interpolatedChunk<T>;
  return symmetric ? &avx2_kernels::symmetricChunk<T> : &avx2_kernels::exactChunk<T>;
}

template ChunkKernel<float> avx2ChunkKernel<float>(bool, bool);
template ChunkKernel<double> avx2ChunkKernel<double>(bool, bool);
