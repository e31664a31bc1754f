#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the converter table (Markdown)
# on standard output; progress goes to standard error. Extra arguments go to
# converter_bench (--seconds S, --repeats N).
#
#   bench/converter-bench.sh [--seconds 10] [--repeats 11]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
  -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target converter_bench -j"$(nproc)" > /dev/null
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc --all) cores;" \
  "libsoxr $(pkg-config --modversion soxr), libsamplerate $(pkg-config --modversion samplerate)," \
  "speexdsp $(pkg-config --modversion speexdsp)"
echo
"$build/bench/converter_bench" "$@"
