// The AVX2 copy of the kernels (kernel_copies.h): the portable copy's
// bodies, this unit alone compiled with -mavx2, so each 32-byte vector
// operation is one instruction. Run only where kernel_dispatch.h finds AVX2.
#define KERNEL_NAMESPACE avx2_kernels
#define KERNEL_VECTOR_BYTES 32
#define KERNEL_SET avx2Kernels
#include "convert/kernels/kernel_copy.h"
