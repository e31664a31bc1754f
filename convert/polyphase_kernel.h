// The inner loops of the resampler: for a chunk of outputs whose window
// offsets and phases are already known, the dot products of input windows
// with table rows. One kernel per file is chosen at open, by precision, by
// table layout and by the kernel copy the processor runs (kernels/kernel_dispatch.h); it is
// called once per chunk, never per sample.
#pragma once

#include <cstdint>

// One chunk of `count` outputs of every channel. window: channel 0's input
// samples, channel c's at window + c * channelStride; offsets[i]: where
// output i's window starts in each; rows[i]: its table row; fractions[i]: its
// position between row and row + 1 (only read by the interpolated kernels);
// taps: row length, a multiple of kTapAlignment; period: outputs i and i + period use
// the same row (the exact table's L), which the exact kernel exploits by
// computing all outputs of one row while that row is in the nearest cache.
// Channels are taken two at a time so each coefficient loaded serves both.
template <typename T>
using ChunkKernel = void (*)(const T* window, std::int64_t channelStride, int channels,
                             const T* table, std::int64_t taps, const std::int64_t* offsets,
                             const std::int64_t* rows, const T* fractions, std::int64_t count,
                             std::int64_t period, T* const* out);

// interpolated: the table holds cubic rows; symmetric: one folded row.
template <typename T>
[[nodiscard]] ChunkKernel<T> selectChunkKernel(bool interpolated, bool symmetric);
