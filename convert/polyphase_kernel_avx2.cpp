#include "convert/polyphase_kernel_avx2.h"

#define KERNEL_NAMESPACE avx2_kernels
#define KERNEL_VECTOR_BYTES 32
#include "convert/polyphase_kernel_impl.h"
#undef KERNEL_NAMESPACE
#undef KERNEL_VECTOR_BYTES

template <typename T>
ChunkKernel<T> avx2ChunkKernel(bool interpolated) {
  return interpolated ? &avx2_kernels::interpolatedChunk<T> : &avx2_kernels::exactChunk<T>;
}

template ChunkKernel<float> avx2ChunkKernel<float>(bool);
template ChunkKernel<double> avx2ChunkKernel<double>(bool);
