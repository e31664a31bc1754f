// The converter's arithmetic contract with the compiler: every float and
// double operation rounds once, to its own type. The designs' sine and
// cosine, the double-double sums and the promise of the same bytes on
// every processor rest on it. The build gives this header to every unit of
// the converter (convert/CMakeLists.txt), so that a build that breaks the
// contract fails to compile instead of writing other samples.
#pragma once

#include <cfloat>

// FLT_EVAL_METHOD 0: each operation is evaluated in its own type. 32-bit
// x86's x87 unit (2) keeps intermediates in 80 bits and rounds them twice.
static_assert(FLT_EVAL_METHOD == 0,
              "float and double operations must round once, to their own type "
              "(FLT_EVAL_METHOD 0): on 32-bit x86, build with SSE2 arithmetic "
              "(-msse2 -mfpmath=sse)");
