/*
 * Picks, at run time, which build of the kernels this process calls and hands out single kernels
 * from it. runnableKernelCopies lists the usable sets from portable to widest, kernelsInUse
 * settles on one per sample type and keeps it in a static, and the select functions for slices,
 * decoders and encoders read their pointer from that set. The stripe kernel belongs to no set, so
 * selectStripePairs makes its own checks.
 */
#include "convert/kernels/kernel_dispatch.h"

#include <cstdlib>
#include <cstring>

#if defined(PELMORA_AVX512_KERNELS)
#include "convert/kernels/avx512_codec.h"
#endif

namespace {

bool portableAsked() {
  const char* asked = std::getenv("PELMORA_KERNELS");
  return asked != nullptr && std::strcmp(asked, "portable") == 0;
}

// The processor's and the system's support (GCC's and Clang's detection
// also checks, by XGETBV, that the system saves the 256- and 512-bit
// registers, without which the instructions are not usable).
#if defined(PELMORA_AVX2_KERNELS)
bool avx2Supported() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

#if defined(PELMORA_AVX512_KERNELS)
bool avx512Supported() {
  // Builds on avx2Supported, so a build that defines PELMORA_AVX512_KERNELS has to define
  // PELMORA_AVX2_KERNELS as well.
  static const bool have =
      avx2Supported() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  return have;
}
#endif

}  // namespace

template <typename T>
std::vector<const KernelSet<T>*> runnableKernelCopies() {
  // The portable set goes in unconditionally, so the list is never empty and back() in
  // kernelsInUse is valid. New copies must be pushed in order of width, because the last one wins.
  std::vector<const KernelSet<T>*> copies{&portableKernels<T>()};
#if defined(PELMORA_AVX2_KERNELS)
  if (avx2Supported()) copies.push_back(&avx2Kernels<T>());
#endif
#if defined(PELMORA_AVX512_KERNELS)
  if (avx512Supported()) copies.push_back(&avx512Kernels<T>());
#endif
  return copies;
}

template std::vector<const KernelSet<float>*> runnableKernelCopies<float>();
template std::vector<const KernelSet<double>*> runnableKernelCopies<double>();

template <typename T>
const KernelSet<T>& kernelsInUse() {
  // Decided once: every conversion of the process runs the same copy.
  static const KernelSet<T>* const chosen =
      portableAsked() ? &portableKernels<T>() : runnableKernelCopies<T>().back();
  return *chosen;
}

template const KernelSet<float>& kernelsInUse<float>();
template const KernelSet<double>& kernelsInUse<double>();

template <typename T>
SliceKernel<T> selectSliceKernel(bool interpolated, bool symmetric) {
  const KernelSet<T>& kernels = kernelsInUse<T>();
  // Tested first, so interpolated wins when both flags are true.
  if (interpolated) return kernels.interpolated;
  return symmetric ? kernels.symmetric : kernels.exact;
}

template <typename T>
ShiftedSliceKernel<T> selectShiftedExactKernel(std::int64_t taps) {
  const KernelSet<T>& kernels = kernelsInUse<T>();
  // The pointer is null in sets built by kernel_copy.h, whose initializer stops before this last
  // member.
  return kernels.exactShiftedFor != nullptr ? kernels.exactShiftedFor(taps) : nullptr;
}

template <typename T>
DecodeFrames<T> selectDecoder(std::uint32_t bits) {
  return kernelsInUse<T>().decoderFor(bits);
}

template <typename T>
EncodeFrames<T> selectEncoder(std::uint32_t bits, DitherShape dither) {
  return kernelsInUse<T>().encoderFor(bits, dither);
}

StripePairs selectStripePairs() {
#if defined(PELMORA_AVX512_KERNELS)
  // avx512CodecRuns is asked only once the AVX-512 support checks have passed.
  if (!portableAsked() && avx512Supported() && avx512CodecRuns()) return &avx512StripePairs;
#endif
  return nullptr;
}

// The template bodies are in this file, so other units can link only the types instantiated here.
template SliceKernel<float> selectSliceKernel<float>(bool, bool);
template SliceKernel<double> selectSliceKernel<double>(bool, bool);
template ShiftedSliceKernel<float> selectShiftedExactKernel<float>(std::int64_t);
template ShiftedSliceKernel<double> selectShiftedExactKernel<double>(std::int64_t);
template DecodeFrames<float> selectDecoder<float>(std::uint32_t);
template DecodeFrames<double> selectDecoder<double>(std::uint32_t);
template EncodeFrames<float> selectEncoder<float>(std::uint32_t, DitherShape);
template EncodeFrames<double> selectEncoder<double>(std::uint32_t, DitherShape);
