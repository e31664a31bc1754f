#!/usr/bin/env bash
# Deep-tree benchmark: one small WAV file at the bottom of a chain of
# nested folders, converted with `pelmora -l` into an empty destination, at
# several depths, against `cp -r` of the same tree run alternately in the
# same session. A walk whose cost per folder is constant grows linearly
# with the depth, as `cp -r` does; the ratio column shows any faster growth.
# A last tree of long folder names is deeper than PATH_MAX (4096 bytes):
# it reports whether its file was converted.
#
#   bench/deep-tree.sh [BUILD_DIR]      (default build/release)
#
# Environment: DEPTHS ("125 250 500 1000"), RUNS (5), PELMORA=path measures
# that binary instead, LONG_DEPTH (400 levels of 40-character names).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/release}
pelmora=${PELMORA:-$build/pelmora}
depths=${DEPTHS:-125 250 500 1000}
runs=${RUNS:-5}
long_depth=${LONG_DEPTH:-400}
[ -x "$pelmora" ] || { echo "deep-tree.sh: no program at $pelmora" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Four bytes of $1, least significant first, as printf escapes.
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255)) \
  $((($1 >> 16) & 255)) $((($1 >> 24) & 255)); }

# A 16-bit stereo 44100 Hz file of 4410 frames (0.1 s).
wav_file() {
  local data=$((4410 * 4))
  {
    printf "RIFF$(le32 $((data + 36)))WAVEfmt $(le32 16)"
    printf '\x01\x00\x02\x00'
    printf "$(le32 44100)$(le32 $((44100 * 4)))"
    printf '\x04\x00\x10\x00'
    printf "data$(le32 "$data")"
    head -c "$data" /dev/urandom
  } > "$1"
}

# Makes a chain of $2 folders named $3 under $1 with the file at the bottom;
# every step is relative, so the chain may be deeper than PATH_MAX.
make_chain() {
  local top=$1 depth=$2 name=$3
  mkdir -p "$top"
  (
    cd "$top"
    for ((i = 0; i < depth; i++)); do mkdir "$name"; cd "$name"; done
    wav_file bottom.wav
  )
}

# Removes a tree that may be deeper than PATH_MAX (rm walks it by handles).
remove_tree() { rm -rf "$1"; }

seconds() {  # runs "$@", prints the wall time in seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

median() { sort -g | awk '{a[NR] = $1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "| Depth | pelmora (s) | \`cp -r\` (s) | pelmora ÷ \`cp -r\` | pelmora per folder (µs) | converted |"
echo "|---:|---:|---:|---:|---:|---|"
for depth in $depths; do
  make_chain "$work/in$depth" "$depth" d
  : > "$work/p" ; : > "$work/c"
  for ((r = 0; r < runs; r++)); do
    remove_tree "$work/out"
    seconds env PELMORA_THREADS=1 "$pelmora" -l -s "$work/in$depth" -d "$work/out" >> "$work/p"
    remove_tree "$work/copy"
    seconds cp -r "$work/in$depth" "$work/copy" >> "$work/c"
  done
  p=$(median < "$work/p")
  c=$(median < "$work/c")
  converted=$(find "$work/out" -name bottom.wav | grep -q . && echo yes || echo no)
  printf '| %d | %.3f | %.3f | %.1f | %.0f | %s |\n' "$depth" "$p" "$c" "$(echo "$p / $c" | bc -l)" \
    "$(echo "$p * 1000000 / $depth" | bc -l)" "$converted"
  remove_tree "$work/in$depth"
done

name=$(printf 'f%.0s' $(seq 40))
make_chain "$work/long" "$long_depth" "$name"
remove_tree "$work/out"
PELMORA_THREADS=1 "$pelmora" -l -s "$work/long" -d "$work/out" > "$work/long.txt" 2>&1 || true
converted=$(grep -c 'bottom.wav .* Okay' "$work/long.txt" || true)
echo
echo "$long_depth levels of $((${#name} + 1)) bytes each ($((long_depth * (${#name} + 1))) bytes of path):" \
  "$(tail -n 1 "$work/long.txt"), bottom.wav converted: $([ "$converted" -gt 0 ] && echo yes || echo no)"
