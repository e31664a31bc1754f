// One copy of the kernels (kernel_copies.h). Included once per kernel copy,
// by that copy's translation unit, so it has no include guard. The unit
// defines KERNEL_NAMESPACE (the copy's namespace), KERNEL_VECTOR_BYTES (its
// vector width) and KERNEL_SET (the name of its set's accessor).
#include "convert/kernels/kernel_vectors.h"
// The bodies, each in the copy's namespace.
#include "convert/kernels/fft_body.h"
#include "convert/kernels/fft_lowpass_body.h"
#include "convert/kernels/kernel_copies.h"
#include "convert/kernels/polyphase_kernel_body.h"
#include "convert/kernels/sample_codec_body.h"

template <typename T>
const KernelSet<T>& KERNEL_SET() {
  static constexpr KernelSet<T> set{
      &KERNEL_NAMESPACE::exactSlice<T>,           &KERNEL_NAMESPACE::symmetricSlice<T>,
      &KERNEL_NAMESPACE::interpolatedSlice<T>,    &KERNEL_NAMESPACE::forward<T>,
      &KERNEL_NAMESPACE::inverseScaled<T>,        &KERNEL_NAMESPACE::decoderFor<T>,
      &KERNEL_NAMESPACE::encoderFor<T>,           &KERNEL_NAMESPACE::filterPairIn<float, T>,
      &KERNEL_NAMESPACE::filterPairIn<double, T>,
  };
  return set;
}

template const KernelSet<float>& KERNEL_SET<float>();
template const KernelSet<double>& KERNEL_SET<double>();
