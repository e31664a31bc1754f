#!/usr/bin/env bash
# Whole-run benchmark: converts a generated tree of mixed WAV files to the
# default target (22050 Hz, 8 bits, stereo) with `pelmora -s SRC -d DEST -l`
# and with a shell loop calling sox once per file into a mirrored tree. The
# two are alternated run by run; the figures are medians of wall time, CPU
# time (user + system) and peak resident memory of the largest process
# (GNU time's %M), followed by the ratio of the wall-time medians.
#
#   bench/whole-run.sh [BUILD_DIR]      (default build/bench)
#
# Environment: FILES (300), RUNS (5), KEEP=1 keeps the temporary tree,
# PELMORA=path measures that binary instead of the one built here.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/bench}
files=${FILES:-300}
runs=${RUNS:-5}

for tool in sox soxi /usr/bin/time cmake; do
  command -v "$tool" > /dev/null || { echo "whole-run.sh: $tool missing (bench/install-peers.sh)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
  -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target pelmora make_wav_tree -j"$(nproc)" > /dev/null
pelmora=${PELMORA:-$build/pelmora}

work=$(mktemp -d)
if [[ ${KEEP:-0} != 1 ]]; then trap 'rm -rf "$work"' EXIT; fi
src=$work/src
"$build/bench/make_wav_tree" "$src" "$files"
source_count=$(find "$src" -type f -name '*.wav' | wc -l)
source_mb=$(du -sm "$src" | cut -f1)

# The loop a user would write: mirror each folder, one sox call per file.
cat > "$work/sox-loop.sh" << 'LOOP'
#!/usr/bin/env bash
set -euo pipefail
src=$1 pattern=$2 dest=$3
cd "$src"
find . -type f -name "$pattern" -print0 | while IFS= read -r -d '' file; do
  mkdir -p "$dest/$(dirname "$file")"
  sox "$file" -r 22050 -b 8 -c 2 "$dest/$file"
done
LOOP
chmod +x "$work/sox-loop.sh"

# Runs one tool into a fresh destination; appends "wall cpu peak_kb files"
# to $work/$name.results.
measure() {
  local name=$1 dest=$work/dest-$1
  shift
  rm -rf "$dest"
  mkdir -p "$dest"
  local start end status=0
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" "$dest" > "$work/$name.log" 2>&1 ||
    status=$?
  end=$(date +%s.%N)
  local converted
  converted=$(find "$dest" -type f -name '*.wav' | wc -l)
  if [[ $status -ne 0 ]]; then
    echo "whole-run.sh: $name exited with $status (log: tail below)" >&2
    tail -3 "$work/$name.log" >&2
  fi
  read -r user sys peak < <(tail -1 "$work/time.txt")
  awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" -v p="$peak" -v n="$converted" \
    'BEGIN { printf "%.3f %.2f %d %d\n", b - a, u + s, p, n }' >> "$work/$name.results"
}

# Alternates the two over runs (pelmora first in even runs), for files
# matching pattern; results go to <prefix>pelmora and <prefix>sox.
compare() {
  local pattern=$1 prefix=$2 count=$3
  # The whole tree runs on pelmora's default pattern, as a user would type it.
  local select=(-p "$pattern")
  [[ $pattern == '*.wav' ]] && select=()
  for ((r = 0; r < count; ++r)); do
    if ((r % 2 == 0)); then
      measure "${prefix}pelmora" "$pelmora" -s "$src" "${select[@]}" -l -d
      measure "${prefix}sox" "$work/sox-loop.sh" "$src" "$pattern"
    else
      measure "${prefix}sox" "$work/sox-loop.sh" "$src" "$pattern"
      measure "${prefix}pelmora" "$pelmora" -s "$src" "${select[@]}" -l -d
    fi
  done
}
compare '*.wav' '' "$runs"

# Median of column $2 of file $1.
median() {
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Checks that the outputs really are the target format, on a few files.
check_format() {
  local dest=$1 bad=0 checked=0 file
  while IFS= read -r file; do
    checked=$((checked + 1))
    [[ $(soxi -r "$file") == 22050 && $(soxi -b "$file") == 8 && $(soxi -c "$file") == 2 ]] ||
      bad=$((bad + 1))
  done < <(find "$dest" -type f -name '*.wav' | head -20)
  echo "$bad of $checked"
}

echo "Whole run: $source_count WAV files ($source_mb MB, 8000-96000 Hz, 8/16/24 bits, mono and"
echo "stereo, 1-4 s each) to 22050 Hz, 8 bits, stereo; median of $runs alternated runs; $(nproc) cores."
echo
echo "| Tool | Wall time (s) | CPU time (s) | Peak memory (MB) | Files written | Not 22050/8/2 (sampled) |"
echo "|---|---:|---:|---:|---:|---:|"
for name in pelmora sox; do
  label=$name
  [[ $name == pelmora ]] && label='`pelmora -s SRC -d DEST -l`'
  [[ $name == sox ]] && label='shell loop over `sox in.wav -r 22050 -b 8 -c 2 out.wav`'
  printf '| %s | %.2f | %.2f | %.1f | %d / %d | %s |\n' "$label" \
    "$(median "$work/$name.results" 1)" "$(median "$work/$name.results" 2)" \
    "$(awk -v k="$(median "$work/$name.results" 3)" 'BEGIN { print k / 1024 }')" \
    "$(median "$work/$name.results" 4)" "$source_count" "$(check_format "$work/dest-$name")"
done
echo
if (($(median "$work/pelmora.results" 4) != source_count)); then
  echo "pelmora did not write every file; no ratio given."
  exit 1
fi
ratio() {
  awk -v a="$(median "$work/$1sox.results" 1)" -v b="$(median "$work/$1pelmora.results" 1)" \
    'BEGIN { printf "%.2f", a / b }'
}
echo "Ratio (sox loop wall time / pelmora wall time, medians): $(ratio '')×"

# What replacing costs: pelmora into an empty destination, and into the full
# one its previous run left, where every file replaces one and is flushed to
# the device (fsync) before the rename, the folder after it. Alternated,
# medians of the same number of runs.
into() {
  local name=$1 dest=$work/dest-$2 start end
  [[ $name == fresh ]] && rm -rf "$dest"
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$pelmora" -s "$src" -l -d "$dest" > /dev/null
  end=$(date +%s.%N)
  read -r user sys peak < <(tail -1 "$work/time.txt")
  awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" -v p="$peak" \
    'BEGIN { printf "%.3f %.2f %d\n", b - a, u + s, p }' >> "$work/into-$name.results"
}
"$pelmora" -s "$src" -l -d "$work/dest-full" > /dev/null
for ((r = 0; r < runs; ++r)); do
  into fresh fresh
  into full full
done
echo
echo "Into an empty destination and into a full one (every file replaced and flushed to the"
echo "device before its rename), median of $runs alternated runs:"
echo
echo "| Destination | Wall time (s) | CPU time (s) |"
echo "|---|---:|---:|"
for name in fresh full; do
  label='empty (every file new)'
  [[ $name == full ]] && label='full (every file replaced)'
  printf '| %s | %.3f | %.2f |\n' "$label" "$(median "$work/into-$name.results" 1)" \
    "$(median "$work/into-$name.results" 2)"
done

# Where the time goes: the same comparison per source rate.
echo
echo "By source rate (median of 3 alternated runs each):"
echo
echo "| Source rate (Hz) | Files | pelmora (s) | sox loop (s) | Ratio |"
echo "|---:|---:|---:|---:|---:|"
for rate in 8000 11025 16000 22050 32000 44100 48000 88200 96000; do
  compare "*-$rate-*.wav" "r$rate-" 3
  printf '| %d | %d | %.2f | %.2f | %s× |\n' "$rate" "$(median "$work/r$rate-sox.results" 4)" \
    "$(median "$work/r$rate-pelmora.results" 1)" "$(median "$work/r$rate-sox.results" 1)" \
    "$(ratio "r$rate-")"
done
