#include "convert/kernels/kernel_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace {

bool portableAsked() {
  const char* asked = std::getenv("PELMORA_KERNELS");
  return asked != nullptr && std::strcmp(asked, "portable") == 0;
}

}  // namespace

bool runsAvx2Kernels() {
#if defined(PELMORA_AVX2_KERNELS)
  // GCC's and Clang's detection also checks that the system saves the
  // 256-bit registers (XGETBV), without which AVX is not usable.
  static const bool have = !portableAsked() && __builtin_cpu_supports("avx2");
  return have;
#else
  (void)portableAsked;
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
