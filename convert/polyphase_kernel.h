// The inner loops of the resampler: for a chunk of outputs whose window
// offsets and phases are already known, the dot products of input windows
// with table rows. One kernel per file is chosen at open, by precision, by
// table layout and (on Linux x86-64) by what the processor offers; it is
// called once per chunk and per channel, never per sample.
#pragma once

#include <cstdint>

// One chunk of `count` outputs of one channel. window: that channel's input
// samples; offsets[i]: where output i's window starts in it; rows[i]: its
// table row; fractions[i]: its position between row and row + 1 (only read
// by the interpolated kernels); taps: row length, a multiple of 32.
template <typename T>
using ChunkKernel = void (*)(const T* window, const T* table, std::int64_t taps,
                             const std::int64_t* offsets, const std::int64_t* rows,
                             const T* fractions, std::int64_t count, T* out);

template <typename T>
[[nodiscard]] ChunkKernel<T> selectChunkKernel(bool interpolated);

// True when the kernels chosen use the AVX2 and FMA instructions.
[[nodiscard]] bool chunkKernelsUseAvx2();
