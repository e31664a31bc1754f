#include "convert/polyphase_kernel.h"

#define KERNEL_NAMESPACE portable_kernels
#define KERNEL_VECTOR_BYTES 16
#include "convert/polyphase_kernel_impl.h"
#undef KERNEL_NAMESPACE
#undef KERNEL_VECTOR_BYTES

#if defined(PELMORA_AVX2_KERNELS)
#include "convert/polyphase_kernel_avx2.h"
#endif

namespace {

bool haveAvx2() {
#if defined(PELMORA_AVX2_KERNELS)
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
#else
  return false;
#endif
}

}  // namespace

bool chunkKernelsUseAvx2() {
  return haveAvx2();
}

template <typename T>
ChunkKernel<T> selectChunkKernel(bool interpolated, bool symmetric) {
#if defined(PELMORA_AVX2_KERNELS)
  if (haveAvx2()) return avx2ChunkKernel<T>(interpolated, symmetric);
#endif
  if (interpolated) return &portable_kernels::interpolatedChunk<T>;
  return symmetric ? &portable_kernels::symmetricChunk<T> : &portable_kernels::exactChunk<T>;
}

template ChunkKernel<float> selectChunkKernel<float>(bool, bool);
template ChunkKernel<double> selectChunkKernel<double>(bool, bool);
