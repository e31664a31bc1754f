#!/usr/bin/env bash
# Builds pelmora and the requantiser benchmark in Release, measures the
# noise of pelmora's requantiser against sox's and ffmpeg's (both from the
# PATH; bench/install-peers.sh installs them), prints the table (Markdown)
# and draws the noise spectra into bench/requantiser-noise.png.
#
#   bench/requantiser-bench.sh [BEFORE]
#
# BEFORE, an earlier pelmora program, is measured beside this one.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=$root/build/bench

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
  -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target pelmora requantiser_bench -j"$(nproc)" > /dev/null
echo "sox $(sox --version | sed 's/.*SoX v//'), $(ffmpeg -version | head -1 | cut -d' ' -f1-3)"
echo

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bench/requantiser_bench" "$build/pelmora" "$data" "$@"
if command -v gnuplot > /dev/null; then
  gnuplot -e "data='$data/spectra.tsv'; out='$here/requantiser-noise.png'" \
    "$here/requantiser-noise.gp"
  echo
  echo "(wrote bench/requantiser-noise.png)"
fi
