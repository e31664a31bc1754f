#!/usr/bin/env bash
# Measures the 44100 -> 48000 Hz frequency response of pelmora's converter
# and of the peers (converter_bench --response) and draws it into
# bench/frequency-response.png with gnuplot.
#
#   bench/plot-response.sh [BUILD_DIR]      (default build/bench)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/bench}

command -v gnuplot > /dev/null || { echo "plot-response.sh: gnuplot missing (bench/install-peers.sh)" >&2; exit 1; }
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
  -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target converter_bench -j"$(nproc)" > /dev/null

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/converter_bench" --response "$data"
# An entry that cannot do this conversion has an empty column; gnuplot
# warns about it and draws the rest.
gnuplot -e "data='$data'; out='$here/frequency-response.png'" "$here/frequency-response.gp" 2>&1 |
  grep -v 'no valid points' >&2 || true
echo "wrote $here/frequency-response.png"
