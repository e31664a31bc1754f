// The portable copy of the kernels (kernel_copies.h): 16-byte vectors,
// which every x86-64 processor and the other targets' compilers handle.
#define KERNEL_NAMESPACE portable_kernels
#define KERNEL_VECTOR_BYTES 16
#define KERNEL_SET portableKernels
#include "convert/kernel_copy.h"
