/*
 * Each selector takes its kernel from the one set kernelsInUse returns, so the cached answer of
 * runsAvx2Kernels settles them all.
 */
#include "convert/kernels/kernel_dispatch.h"

#include <cstdlib>
#include <cstring>

namespace {

bool portableAsked() {
  const char* asked = std::getenv("PELMORA_KERNELS");
  // The match is exact and case-sensitive, so "Portable" still lets the processor decide.
  return asked != nullptr && std::strcmp(asked, "portable") == 0;
}

}  // namespace

// The static is initialised once, at the first call and thread-safely; changing the environment
// variable afterwards has no effect.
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

// The template bodies are visible only in this unit, so a sample type not instantiated here fails
// to link.
template const KernelSet<float>& kernelsInUse<float>();
template const KernelSet<double>& kernelsInUse<double>();

template <typename T>
SliceKernel<T> selectSliceKernel(bool interpolated, bool symmetric) {
  const KernelSet<T>& kernels = kernelsInUse<T>();
  // Interpolated takes precedence: with both flags true, symmetric is ignored.
  if (interpolated) return kernels.interpolated;
  return symmetric ? kernels.symmetric : kernels.exact;
}

template <typename T>
DecodeFrames<T> selectDecoder(std::uint32_t bits) {
  return kernelsInUse<T>().decoderFor(bits);
}

template <typename T>
EncodeFrames<T> selectEncoder(std::uint32_t bits, DitherShape dither) {
  return kernelsInUse<T>().encoderFor(bits, dither);
}

template SliceKernel<float> selectSliceKernel<float>(bool, bool);
template SliceKernel<double> selectSliceKernel<double>(bool, bool);
template DecodeFrames<float> selectDecoder<float>(std::uint32_t);
template DecodeFrames<double> selectDecoder<double>(std::uint32_t);
template EncodeFrames<float> selectEncoder<float>(std::uint32_t, DitherShape);
template EncodeFrames<double> selectEncoder<double>(std::uint32_t, DitherShape);
