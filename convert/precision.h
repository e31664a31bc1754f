// The converter's one rule for the arithmetic of a computed conversion:
// float or double (DESIGN.md, "Float and double"). The conversion's choice of
// path, the rate plan's choice of FFT precision and the benchmark's
// measurement of the converter all ask here.
#pragma once

#include <cstdint>

// Beyond this downsampling ratio the filter spans thousands of taps per
// output, and float sums over that many come near the floor a 16-bit target
// asks for, so such changes compute in double.
inline constexpr std::uint64_t kLargestFloatDecimation = 8;

// True when a computed conversion from sourceRate to targetRate with a
// target of targetBits (8, 16, 24 or 32) runs in float, false when it runs
// in double: float for targets under 24 bits, unless the rate falls by more
// than kLargestFloatDecimation.
[[nodiscard]] constexpr bool computesInFloat(std::uint64_t sourceRate, std::uint64_t targetRate,
                                             std::uint32_t targetBits) {
  return targetBits < 24 && sourceRate <= kLargestFloatDecimation * targetRate;
}
