/*
 * Maps a table's layout flags to one kernel of the set in use.
 */
#include "convert/polyphase_kernel.h"

#include "convert/kernels/kernel_dispatch.h"

template <typename T>
ChunkKernel<T> selectChunkKernel(bool interpolated, bool symmetric) {
  const KernelSet<T>& kernels = kernelsInUse<T>();
  if (interpolated) return kernels.interpolated;
  // symmetric counts only here, once interpolated has been ruled out.
  return symmetric ? kernels.symmetric : kernels.exact;
}

template ChunkKernel<float> selectChunkKernel<float>(bool, bool);
template ChunkKernel<double> selectChunkKernel<double>(bool, bool);
