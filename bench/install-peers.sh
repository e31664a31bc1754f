#!/usr/bin/env bash
# Installs what the benchmarks in bench/ measure against and need around
# them: the resampling libraries (libsoxr, libsamplerate, speexdsp), sox and
# ffmpeg (through GNU parallel) for the whole-run comparison, ffmpeg also for
# the requantisers compared in the quality bench, GNU time for the run's
# times, page faults and peak memory, gnuplot for the plots.
# None of this is needed by the normal build or the tests.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
  echo "install-peers.sh: run as root (it calls apt-get)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends \
  libsoxr-dev libsamplerate0-dev libspeexdsp-dev \
  sox pkg-config time gnuplot-nox ffmpeg parallel
