#!/usr/bin/env bash
# Whole-run benchmark: three jobs converted by pelmora at several worker
# counts and by the tools a user would otherwise reach for, all alternated
# run by run in one session, so a noisy stretch of the machine hits every
# tool alike:
#
#   small  200 mixed WAV files (about 150 MB, 8000-96000 Hz, 8/16/24 bits,
#          mono and stereo, in nested folders) -> 22050 Hz, 8 bits, stereo
#   large  4 files of 500 MB, 96000 Hz 24-bit stereo -> 44100 Hz 16-bit stereo
#   huge   1 file of 1.9 GB, the same change
#
# The tools: pelmora with PELMORA_THREADS at 1, 2, 4, 8 and every hardware
# thread; a shell loop calling sox once per file; the same sox calls through
# `xargs -P$(nproc)` and `xargs -P4` (for jobs of several files); and the
# read+write floor (bench/read_write_floor.cpp: each file read whole and a
# buffer of the converted size written, over every hardware thread, with
# no conversion at all), and for the small job what replacing every file
# of a full destination costs. Figures are medians of wall time, CPU time
# (user + system) and peak resident memory of the largest process (GNU
# time's %M).
# Every pelmora output is checked byte for byte against the one-worker run.
# The large files are generated for their job and deleted after it.
#
#   bench/whole-run.sh [BUILD_DIR]      (default build/bench)
#
# Environment: JOBS ("small large huge"), RUNS_SMALL (5), RUNS_LARGE (3),
# PLOT=file.png writes the plot of time against workers there, KEEP=1 keeps
# the temporary trees, PELMORA=path measures that binary instead.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/bench}
jobs=${JOBS:-small large huge}
cores=$(nproc)

for tool in sox /usr/bin/time cmake xargs; do
  command -v "$tool" > /dev/null || { echo "whole-run.sh: $tool missing (bench/install-peers.sh)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
  -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target pelmora make_wav_tree make_long_wav read_write_floor \
  -j"$cores" > /dev/null
pelmora=${PELMORA:-$build/pelmora}

work=$(mktemp -d)
if [[ ${KEEP:-0} != 1 ]]; then trap 'rm -rf "$work"' EXIT; fi

worker_counts=()
for n in 1 2 4 8 "$cores"; do
  [[ " ${worker_counts[*]} " == *" $n "* ]] || worker_counts+=("$n")
done

# The loop a user would write: mirror each folder, one sox call per file.
cat > "$work/sox-loop.sh" << 'LOOP'
#!/usr/bin/env bash
set -euo pipefail
src=$1 rate=$2 bits=$3 channels=$4 dest=$5
cd "$src"
find . -type f -name '*.wav' -print0 | while IFS= read -r -d '' file; do
  mkdir -p "$dest/$(dirname "$file")"
  sox "$file" -r "$rate" -b "$bits" -c "$channels" "$dest/$file"
done
LOOP
# The parallel shell loop: the folders first, then the same sox calls, N at
# a time.
cat > "$work/sox-xargs.sh" << 'LOOP'
#!/usr/bin/env bash
set -euo pipefail
src=$1 parallel=$2 rate=$3 bits=$4 channels=$5 dest=$6
cd "$src"
find . -type d -print0 | (cd "$dest" && xargs -0 mkdir -p)
find . -type f -name '*.wav' -print0 |
  xargs -0 -P "$parallel" -I{} sox {} -r "$rate" -b "$bits" -c "$channels" "$dest/{}"
LOOP
chmod +x "$work/sox-loop.sh" "$work/sox-xargs.sh"

# Runs one tool into a fresh destination; appends "wall cpu peak_kb files"
# to $work/$job.$name.results and leaves the output in $work/dest.
measure() {
  local job=$1 name=$2 dest=$work/dest
  shift 2
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
  local start end status=0
  start=$(date +%s.%N)
  /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$@" "$dest" > "$work/$name.log" 2>&1 ||
    status=$?
  end=$(date +%s.%N)
  local written
  written=$(find "$dest" -type f -name '*.wav' | wc -l)
  if [[ $status -ne 0 ]]; then
    echo "whole-run.sh: $name exited with $status (log: tail below)" >&2
    tail -3 "$work/$name.log" >&2
  fi
  read -r user sys peak < <(tail -1 "$work/time.txt")
  awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" -v p="$peak" -v n="$written" \
    'BEGIN { printf "%.3f %.2f %d %d\n", b - a, u + s, p, n }' >> "$work/$job.$name.results"
}

# Median of column $2 of file $1.
median() {
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
wall() { median "$work/$1.$2.results" 1; }
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

label() {
  case $1 in
    pelmora-*) echo "pelmora, ${1#pelmora-} worker(s)" ;;
    sox-loop) echo 'serial sox loop' ;;
    xargs-*) echo "\`xargs -P${1#xargs-} sox\`" ;;
    floor) echo 'read+write floor' ;;
  esac
}

# run_job JOB DESCRIPTION RUNS RATE BITS CHANNELS: the tools over $work/src,
# alternated (each round starts one tool later), then the job's tables.
run_job() {
  local job=$1 description=$2 runs=$3 rate=$4 bits=$5 channels=$6
  local src=$work/src files
  files=$(find "$src" -type f -name '*.wav' | wc -l)
  local tools=()
  for n in "${worker_counts[@]}"; do tools+=("pelmora-$n"); done
  tools+=(sox-loop)
  if ((files > 1)); then
    ((files > 4)) && tools+=("xargs-$cores")
    tools+=(xargs-4)
  fi
  tools+=(floor)

  # The reference output (and a warm page cache): one worker.
  rm -rf "$work/ref"
  mkdir -p "$work/ref"
  PELMORA_THREADS=1 "$pelmora" -s "$src" -r "$rate" -b "$bits" -c "$channels" -l \
    -d "$work/ref" > /dev/null
  local checked=" "
  for ((r = 0; r < runs; ++r)); do
    for ((i = 0; i < ${#tools[@]}; ++i)); do
      local tool=${tools[(i + r) % ${#tools[@]}]}
      case $tool in
        pelmora-*)
          measure "$job" "$tool" env PELMORA_THREADS="${tool#pelmora-}" "$pelmora" -s "$src" \
            -r "$rate" -b "$bits" -c "$channels" -l -d
          if [[ $checked != *" $tool "* ]]; then
            diff -r -q "$work/ref" "$work/dest" > /dev/null ||
              echo "whole-run.sh: $tool wrote other bytes than one worker" >&2
            checked+="$tool "
          fi
          ;;
        sox-loop) measure "$job" "$tool" "$work/sox-loop.sh" "$src" "$rate" "$bits" "$channels" ;;
        xargs-*)
          measure "$job" "$tool" "$work/sox-xargs.sh" "$src" "${tool#xargs-}" "$rate" "$bits" \
            "$channels"
          ;;
        floor) measure "$job" "$tool" "$build/bench/read_write_floor" "$src" "$work/ref" ;;
      esac
    done
  done
  rm -rf "$work/dest"

  local best=pelmora-$cores one
  one=$(wall "$job" pelmora-1)
  {
    echo "### $description"
    echo
    echo "Median of $runs alternated runs; $cores hardware threads."
    echo
    echo "| Tool | Wall time (s) | CPU time (s) | Peak memory (MB) | Files written | Time ÷ pelmora's with $cores workers | Speed-up over 1 worker | Parallel efficiency |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|"
    for tool in "${tools[@]}"; do
      local t speedup='' efficiency=''
      t=$(wall "$job" "$tool")
      if [[ $tool == pelmora-* ]]; then
        speedup="$(divide "$one" "$t")×"
        efficiency="$(awk -v s="${speedup%×}" -v n="${tool#pelmora-}" 'BEGIN { printf "%.0f%%", 100 * s / n }')"
      fi
      printf '| %s | %.3f | %.2f | %.0f | %d / %d | %s | %s | %s |\n' "$(label "$tool")" "$t" \
        "$(median "$work/$job.$tool.results" 2)" \
        "$(awk -v k="$(median "$work/$job.$tool.results" 3)" 'BEGIN { print k / 1024 }')" \
        "$(median "$work/$job.$tool.results" 4)" "$files" "$(divide "$t" "$(wall "$job" "$best")")" \
        "$speedup" "$efficiency"
    done
    echo
  } | tee -a "$work/report.md"
  # For the summary and the plot.
  echo "$description" > "$work/$job.title"
  for n in "${worker_counts[@]}"; do
    echo "$job $n $(wall "$job" "pelmora-$n")" >> "$work/workers.dat"
  done
  local row="| $description | $(wall "$job" "$best")"
  for tool in sox-loop "xargs-$cores" xargs-4 floor; do
    if [[ -f $work/$job.$tool.results ]]; then
      if [[ $tool == floor ]]; then
        row+=" | $(wall "$job" floor) s ($(divide "$(wall "$job" "$best")" "$(wall "$job" floor)")×)"
      else
        row+=" | $(divide "$(wall "$job" "$tool")" "$(wall "$job" "$best")")"
      fi
    else
      row+=" | "
    fi
  done
  echo "$row |" >> "$work/summary.md"
}

# What replacing costs: pelmora into an empty destination, and into the full
# one its previous run left, where every file replaces one and is flushed to
# the device (fsync) before the rename, the folder after it. Alternated,
# medians of the same number of runs, over the small job's tree.
replacing() {
  local runs=$1 rate=$2 bits=$3 channels=$4
  into() {
    local name=$1 dest=$work/dest-$1 start end
    [[ $name == fresh ]] && rm -rf "$dest"
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S %M' -o "$work/time.txt" "$pelmora" -s "$work/src" -r "$rate" \
      -b "$bits" -c "$channels" -l -d "$dest" > /dev/null
    end=$(date +%s.%N)
    read -r user sys peak < <(tail -1 "$work/time.txt")
    awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" \
      'BEGIN { printf "%.3f %.2f\n", b - a, u + s }' >> "$work/into-$name.results"
  }
  "$pelmora" -s "$work/src" -r "$rate" -b "$bits" -c "$channels" -l -d "$work/dest-full" > /dev/null
  for ((r = 0; r < runs; ++r)); do
    into fresh
    into full
  done
  {
    echo "Into an empty destination and into a full one (every file replaced and flushed to the"
    echo "device before its rename), $cores workers, median of $runs alternated runs:"
    echo
    echo "| Destination | Wall time (s) | CPU time (s) |"
    echo "|---|---:|---:|"
    for name in fresh full; do
      label='empty (every file new)'
      [[ $name == full ]] && label='full (every file replaced)'
      printf '| %s | %.3f | %.2f |\n' "$label" "$(median "$work/into-$name.results" 1)" \
        "$(median "$work/into-$name.results" 2)"
    done
    echo
  } | tee -a "$work/report.md"
  rm -rf "$work/dest-fresh" "$work/dest-full"
}

for job in $jobs; do
  rm -rf "$work/src"
  mkdir -p "$work/src"
  case $job in
    small)
      "$build/bench/make_wav_tree" "$work/src" 200 14
      run_job small "200 files, $(du -sm "$work/src" | cut -f1) MB → 22050/8/2" \
        "${RUNS_SMALL:-5}" 22050 8 2
      replacing "${RUNS_SMALL:-5}" 22050 8 2
      ;;
    large)
      for i in 1 2 3 4; do
        "$build/bench/make_long_wav" "$work/src/long$i.wav" 96000 24 2 868 "$i"
      done
      run_job large "4 × 500 MB, 96000/24/2 → 44100/16/2" "${RUNS_LARGE:-3}" 44100 16 2
      ;;
    huge)
      "$build/bench/make_long_wav" "$work/src/huge.wav" 96000 24 2 3300 7
      run_job huge "one 1.9 GB file, 96000/24/2 → 44100/16/2" "${RUNS_LARGE:-3}" 44100 16 2
      ;;
  esac
  rm -rf "$work/src" "$work/ref"
done

echo "### Summary"
echo
echo "Wall time of pelmora with $cores workers; the peers as their time ÷ pelmora's (above 1: pelmora is faster); the floor as its time and pelmora's time ÷ it."
echo
echo "| Job | pelmora (s) | serial sox loop | \`xargs -P$cores sox\` | \`xargs -P4 sox\` | read+write floor |"
echo "|---|---:|---:|---:|---:|---:|"
cat "$work/summary.md"
echo
goal() { awk -v a="$1" -v g="$2" 'BEGIN { print (a >= g ? "met" : "not met") }'; }
if [[ -f $work/small.floor.results ]]; then
  small_best=$(wall small "pelmora-$cores")
  echo "- 200 files: $(divide "$(wall small "xargs-$cores")" "$small_best")× faster than \`xargs -P$cores sox\` (goal 3×: $(goal "$(divide "$(wall small "xargs-$cores")" "$small_best")" 3)); $(divide "$small_best" "$(wall small floor)")× the floor (goal at most 1.5×: $(goal 1.5 "$(divide "$small_best" "$(wall small floor)")"))"
fi
if [[ -f $work/large.xargs-4.results ]]; then
  r=$(divide "$(wall large xargs-4)" "$(wall large "pelmora-$cores")")
  echo "- 4 × 500 MB: ${r}× faster than \`xargs -P4 sox\` (goal 1.5×: $(goal "$r" 1.5))"
fi
if [[ -f $work/huge.pelmora-1.results ]]; then
  r=$(divide "$(wall huge pelmora-1)" "$(wall huge "pelmora-$cores")")
  echo "- 1.9 GB file: ${r}× faster than one worker (goal 3×: $(goal "$r" 3))"
fi
echo
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores hardware threads."

if [[ -n ${PLOT:-} ]] && command -v gnuplot > /dev/null; then
  plot=()
  colour=1
  for job in $jobs; do
    grep "^$job " "$work/workers.dat" | cut -d' ' -f2- > "$work/$job.dat"
    one=$(awk '$1 == 1 { print $2 }' "$work/$job.dat")
    plot+=("'$work/$job.dat' using 1:2 with linespoints lw 2 pt 7 lc $colour title '$(cat "$work/$job.title")'")
    plot+=("$one / x with lines dt 2 lc $colour notitle")
    colour=$((colour + 1))
  done
  tics=$(IFS=,; echo "${worker_counts[*]}")
  command=$(IFS=,; echo "plot ${plot[*]}")
  gnuplot -e "out='$PLOT'" "$here/workers.gp" \
    -e "set xtics ($tics); set xrange [0.9:$((cores + cores / 8 + 1))]; $command"
fi
