// The AVX2/FMA copy of the kernels (kernel_copies.h): 32-byte vectors, this
// unit alone compiled with -mavx2 -mfma, and run only where cpu_features.h
// finds both.
#define KERNEL_NAMESPACE avx2_kernels
#define KERNEL_VECTOR_BYTES 32
#define KERNEL_SET avx2Kernels
#include "convert/kernel_copy.h"
