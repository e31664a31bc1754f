// The signatures of the converter's kernels: the loops every kernel copy
// (kernel_copies.h) provides and kernel_dispatch.h hands out. They stand
// apart from the modules that call the kernels, so that a module can take
// its kernels from the dispatch while the copies, which need only these
// types, depend on nothing of it.
#pragma once

#include <cstdint>

// The resampler's inner loop: for a slice of outputs whose window offsets
// and phases are already known, the dot products of input windows with
// table rows (polyphase_table.h). One kernel per file is chosen at open,
// by precision, by table layout and by the kernel copy the processor runs;
// it is called once per slice, never per sample.
//
// One slice of `count` outputs of every channel. window: channel 0's input
// samples, channel c's at window + c * channelStride; offsets[i]: where
// output i's window starts in each; rows[i]: its table row; fractions[i]: its
// position between row and row + 1 (only read by the interpolated kernels);
// taps: row length, a multiple of kTapAlignment; period: outputs i and i + period use
// the same row (the exact table's L), which the exact kernel exploits by
// computing all outputs of one row while that row is in the nearest cache.
// Channels are taken two at a time so each coefficient loaded serves both.
template <typename T>
using SliceKernel = void (*)(const T* window, std::int64_t channelStride, int channels,
                             const T* table, std::int64_t taps, const std::int64_t* offsets,
                             const std::int64_t* rows, const T* fractions, std::int64_t count,
                             std::int64_t period, T* const* out);
// An exact kernel for outputs whose offsets come tabled for more than a
// slice (the resampler's positions, which repeat every L outputs M inputs
// on): output i's window starts at positions[i] + shift, which spares the
// resampler writing the offsets out output by output. The rest as
// SliceKernel (exact rows only, so no fractions).
template <typename T>
using ShiftedSliceKernel = void (*)(const T* window, std::int64_t channelStride, int channels,
                                    const T* table, std::int64_t taps,
                                    const std::int64_t* positions, std::int64_t shift,
                                    const std::int64_t* rows, std::int64_t count,
                                    std::int64_t period, T* const* out);

template <typename S>
struct FftOf;
// The passes of one direction over a transform's split arrays (fft.h).
template <typename S>
using FftPasses = void (*)(const FftOf<S>&, S* re, S* im);

template <typename S>
struct FftWork;
// The FFT low-pass's work around its transforms in precision S for planes
// of T (fft_lowpass.h: FftLowpass::filterPair).
template <typename S, typename T>
using FilterPairKernel = void (*)(FftWork<S>& work, int decimation, int interpolation,
                                  const T* first, const T* second, T* firstOut, T* secondOut,
                                  std::int64_t start, std::int64_t outputs);

// The sample codec's computed decoder (sample_codec.h): reads `frames`
// interleaved frames of `channels` channels (1..8) from src into one plane
// per channel.
template <typename T>
using DecodeFrames = void (*)(const std::uint8_t* src, int channels, std::int64_t frames,
                              T* const* planes);
// Two source fingerprints' whole 32-byte stripes (source_fingerprint.h),
// `stripes` of each, taken side by side: each into its own four lanes, as
// two passes one after the other would.
using StripePairs = void (*)(std::uint64_t* firstLanes, const std::uint8_t* first,
                             std::uint64_t* secondLanes, const std::uint8_t* second,
                             std::uint64_t stripes);

// Its computed encoder: writes `frames` interleaved frames of `channels`
// channels (1..8) to dst, channel c from planes[c]. firstSample is the
// index of the first sample written among the file's interleaved output
// samples (frame * channels + channel), which fixes each sample's dither.
// Channels whose bit is set in `undithered` are rounded without dither
// (silent channels stay digital zero). ditherSeed picks the file's dither
// sequence (tpdf_dither.h). Encoders that do not dither ignore all three.
template <typename T>
using EncodeFrames = void (*)(const T* const* planes, int channels, std::int64_t frames,
                              std::uint32_t firstSample, std::uint32_t undithered,
                              std::uint64_t ditherSeed, std::uint8_t* dst);
