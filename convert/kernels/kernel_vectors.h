// The vector types every kernel copy computes with (kernel_copies.h).
// Included once per kernel copy, first, by kernel_copy.h, so it has no
// include guard; KERNEL_NAMESPACE names the copy and KERNEL_VECTOR_BYTES
// gives its vector width. The AVX-512 copy includes it a second time, in
// a namespace of its own with 64 bytes, for its FFT bodies.
#include <cstdint>
#include <cstring>
#include <utility>

namespace KERNEL_NAMESPACE {

// GCC and Clang vector types of KERNEL_VECTOR_BYTES: 32 in every copy's
// dot products, one AVX register in the AVX2 copy, two SSE2 registers in
// the portable one. The width fixes how a dot product's terms are spread
// over lanes and summed, so one width for all makes them sum in the same
// order (an FFT pass's lanes are points of their own, which any width
// computes alike). Written
// this way the accumulators stay in registers, which auto-vectorised
// reductions over an array do not reliably do.
typedef float FloatVector __attribute__((vector_size(KERNEL_VECTOR_BYTES)));
typedef double DoubleVector __attribute__((vector_size(KERNEL_VECTOR_BYTES)));

template <typename T>
struct VectorOf;
template <>
struct VectorOf<float> {
  using type = FloatVector;
};
template <>
struct VectorOf<double> {
  using type = DoubleVector;
};

// Lanes of T in one vector.
template <typename T>
constexpr std::int64_t kLanesOf = KERNEL_VECTOR_BYTES / static_cast<std::int64_t>(sizeof(T));

template <typename T>
inline typename VectorOf<T>::type load(const T* p) {
  typename VectorOf<T>::type v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V, typename T>
inline void store(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// __builtin_shufflevector(a, b, F::at(0), ..., F::at(n - 1)) for a result
// R of n lanes: a shuffle written once as a function of the lane, for every
// vector width (lanes count across a then b, as for the builtin).
template <typename R, typename F, typename V, int... I>
inline R shuffleBy(const V& a, const V& b, std::integer_sequence<int, I...>) {
  return __builtin_shufflevector(a, b, F::at(I)...);
}

template <typename R, typename F, typename V>
inline R shuffled(const V& a, const V& b) {
  constexpr int kLanes = static_cast<int>(sizeof(R) / sizeof(a[0]));
  return shuffleBy<R, F>(a, b, std::make_integer_sequence<int, kLanes>{});
}

#if defined(KERNEL_WIDE_DOTS)
// Two vectors side by side in one register of twice the width (the AVX-512
// copy's dot products): lanes [0, kLanesOf<T>) are the first vector, the
// rest the second, so an operation on the pair is the same operation on
// each of the two, to the bit.
template <typename T>
struct WideOf {
  typedef T type __attribute__((vector_size(2 * KERNEL_VECTOR_BYTES)));
};

template <typename T>
inline typename WideOf<T>::type loadWide(const T* p) {
  typename WideOf<T>::type v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The first and the second vector of a pair, by shuffles the compiler
// keeps in registers.
template <typename T>
inline void splitPair(typename WideOf<T>::type w, typename VectorOf<T>::type& first,
                      typename VectorOf<T>::type& second) {
  if constexpr (kLanesOf<T> == 8) {
    first = __builtin_shufflevector(w, w, 0, 1, 2, 3, 4, 5, 6, 7);
    second = __builtin_shufflevector(w, w, 8, 9, 10, 11, 12, 13, 14, 15);
  } else {
    first = __builtin_shufflevector(w, w, 0, 1, 2, 3);
    second = __builtin_shufflevector(w, w, 4, 5, 6, 7);
  }
}
#endif

}  // namespace KERNEL_NAMESPACE
