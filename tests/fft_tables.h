// A transform of either precision opened as the converter opens its own
// (fft_lowpass_design.cpp): a double one computes its tables, a float one
// takes them from a double one of its size.
#pragma once

#include <cstdint>
#include <type_traits>

#include "convert/fft.h"

template <typename S>
[[nodiscard]] bool openTransform(FftOf<S>& fft, std::int64_t size) {
  if constexpr (std::is_same_v<S, double>) {
    return openFft(fft, size);
  } else {
    Fft tables;
    return openFft(tables, size) && openFftFrom(fft, size, tables);
  }
}
