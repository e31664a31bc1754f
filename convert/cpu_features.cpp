/*
 * Picks the kernel copy from a processor check made on the first call and kept in a static;
 * without PELMORA_AVX2_KERNELS the portable set is used.
 */
#include "convert/cpu_features.h"

bool runsAvx2Kernels() {
#if defined(PELMORA_AVX2_KERNELS)
  static const bool have = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return have;
#else
  return false;
#endif
}

template <typename T>
const KernelSet<T>& kernelsInUse() {
#if defined(PELMORA_AVX2_KERNELS)
  if (runsAvx2Kernels()) return avx2Kernels<T>();
#endif
  return portableKernels<T>();
}

template const KernelSet<float>& kernelsInUse<float>();
template const KernelSet<double>& kernelsInUse<double>();
