// The portable copy of the kernels (kernel_copies.h), for every processor.
// Its vectors have the AVX2 copy's 32 bytes, which the compiler splits into
// pairs of 16-byte operations where the target has no wider ones: the sums
// then run in exactly the AVX2 copy's order, so both give the same bits.
#define KERNEL_NAMESPACE portable_kernels
#define KERNEL_VECTOR_BYTES 32
#define KERNEL_SET portableKernels
#include "convert/kernels/kernel_copy.h"
