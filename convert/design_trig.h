// Sine and cosine for the filter designs (the sinc, the FFT's twiddles, the
// polyphase tables), computed with IEEE additions and multiplications only,
// so that every build gives the same bits: the systems' maths libraries
// differ in the last bit now and then, and one coefficient an ulp apart
// changes an output sample. The result is the double nearest to the exact
// value, bar an argument whose value lies within about 2^-100 of a
// halfway point between two doubles.
#pragma once

#include <cstdint>

// Finite arguments up to kDesignTrigLimit in magnitude; anything else
// (larger, infinite, NaN) gives NaN.
inline constexpr double kDesignTrigLimit = 1.0e8;

[[nodiscard]] double roundedSine(double x);
[[nodiscard]] double roundedCosine(double x);
// Both of x at once, the argument reduced once: the same bits as the two
// calls above.
void roundedSineAndCosine(double x, double& sine, double& cosine);
// The same for x[i], i < count, into sines[i] and cosines[i]: several
// arguments side by side, for a design's tables.
void roundedSinesAndCosines(const double* x, std::int64_t count, double* sines, double* cosines);
