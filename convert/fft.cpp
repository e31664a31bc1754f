#include "convert/fft.h"

#include <cmath>
#include <new>
#include <numbers>

bool openFft(Fft& fft, std::int64_t size) {
  if (size < 8 || (size & (size - 1)) != 0) return false;
  fft.size = size;
  try {
    fft.twiddleRe.assign(static_cast<std::size_t>(size), 0.0);
    fft.twiddleIm.assign(static_cast<std::size_t>(size), 0.0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::int64_t h = 1; h < size; h *= 2)
    for (std::int64_t j = 0; j < h; ++j) {
      const double angle = -std::numbers::pi * static_cast<double>(j) / static_cast<double>(h);
      fft.twiddleRe[h + j] = std::cos(angle);
      fft.twiddleIm[h + j] = std::sin(angle);
    }
  return true;
}

std::int64_t bitReversed(std::int64_t i, std::int64_t size) {
  std::int64_t r = 0;
  for (std::int64_t bit = 1; bit < size; bit *= 2) {
    r = (r << 1) | (i & 1);
    i >>= 1;
  }
  return r;
}

void Fft::forward(double* re, double* im) const {
  const std::int64_t n = size;
  // Decimation in frequency: natural order in, bit-reversed order out.
  for (std::int64_t h = n / 2; h >= 4; h /= 2) {
    const double* __restrict wr = twiddleRe.data() + h;
    const double* __restrict wi = twiddleIm.data() + h;
    for (std::int64_t s = 0; s < n; s += 2 * h) {
      double* __restrict ar = re + s;
      double* __restrict ai = im + s;
      double* __restrict br = re + s + h;
      double* __restrict bi = im + s + h;
#pragma omp simd
      for (std::int64_t j = 0; j < h; ++j) {
        const double dr = ar[j] - br[j];
        const double di = ai[j] - bi[j];
        ar[j] += br[j];
        ai[j] += bi[j];
        br[j] = dr * wr[j] - di * wi[j];
        bi[j] = dr * wi[j] + di * wr[j];
      }
    }
  }
  // Half-sizes 2 and 1 together (twiddles 1 and -i need no multiply).
  for (std::int64_t s = 0; s < n; s += 4) {
    const double p0r = re[s] + re[s + 2], p0i = im[s] + im[s + 2];
    const double q0r = re[s] - re[s + 2], q0i = im[s] - im[s + 2];
    const double p1r = re[s + 1] + re[s + 3], p1i = im[s + 1] + im[s + 3];
    // (x1 - x3) times -i is (i1 - i3, -(r1 - r3)).
    const double q1r = im[s + 1] - im[s + 3], q1i = re[s + 3] - re[s + 1];
    re[s] = p0r + p1r;
    im[s] = p0i + p1i;
    re[s + 1] = p0r - p1r;
    im[s + 1] = p0i - p1i;
    re[s + 2] = q0r + q1r;
    im[s + 2] = q0i + q1i;
    re[s + 3] = q0r - q1r;
    im[s + 3] = q0i - q1i;
  }
}

void Fft::inverseScaled(double* re, double* im) const {
  const std::int64_t n = size;
  // Decimation in time with conjugate twiddles: bit-reversed order in,
  // natural order out. Half-sizes 1 and 2 first (twiddles 1 and +i).
  for (std::int64_t s = 0; s < n; s += 4) {
    const double a0r = re[s] + re[s + 1], a0i = im[s] + im[s + 1];
    const double a1r = re[s] - re[s + 1], a1i = im[s] - im[s + 1];
    const double b0r = re[s + 2] + re[s + 3], b0i = im[s + 2] + im[s + 3];
    const double b1r = re[s + 2] - re[s + 3], b1i = im[s + 2] - im[s + 3];
    re[s] = a0r + b0r;
    im[s] = a0i + b0i;
    re[s + 2] = a0r - b0r;
    im[s + 2] = a0i - b0i;
    // b1 times +i is (-b1i, b1r).
    re[s + 1] = a1r - b1i;
    im[s + 1] = a1i + b1r;
    re[s + 3] = a1r + b1i;
    im[s + 3] = a1i - b1r;
  }
  for (std::int64_t h = 4; h < n; h *= 2) {
    const double* __restrict wr = twiddleRe.data() + h;
    const double* __restrict wi = twiddleIm.data() + h;
    for (std::int64_t s = 0; s < n; s += 2 * h) {
      double* __restrict ar = re + s;
      double* __restrict ai = im + s;
      double* __restrict br = re + s + h;
      double* __restrict bi = im + s + h;
#pragma omp simd
      for (std::int64_t j = 0; j < h; ++j) {
        const double tr = br[j] * wr[j] + bi[j] * wi[j];
        const double ti = bi[j] * wr[j] - br[j] * wi[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
      }
    }
  }
}
