#!/usr/bin/env bash
# Whole-run benchmark: whole jobs converted by pelmora and by the tools a
# user would otherwise reach for, every series alternated run by run (each
# round starts one tool later), so a noisy spell of the machine hits every
# tool alike. The jobs:
#
#   small  200 mixed WAV files (about 165 MB, 8000-96000 Hz, 8/16/24 bits,
#          mono and stereo, in nested folders) -> 22050 Hz, 8 bits, stereo
#   large  4 files of 500 MB, 96000 Hz 24-bit stereo -> 44100 Hz 16-bit stereo
#   huge   1 file of 1.9 GB, the same change
#   medium 300 files of 3-10 MB, 44100 Hz 16-bit stereo, in 10 folders ->
#          48000 Hz, 24 bits, stereo
#   many   20,000 mixed files of a few KB (1,000 per folder) -> 22050 Hz,
#          16 bits, stereo
#
# The tools, each over the whole job into a fresh destination:
#   pelmora     with PELMORA_THREADS at every hardware thread (and at 1 for
#               the many-file job, or at the counts WORKERS names)
#   sox         one call per file, `xargs -P<threads>` at a time
#   ffmpeg      one call per file through GNU parallel, <threads> at a time;
#               for the many-file job over 250 of its files only (a call
#               costs about 0.1 s of CPU, so the whole tree would take
#               minutes a run), its times and faults scaled to the whole tree
#   floors      bench/read_write_floor.cpp with no conversion at all: the
#               streaming floor (every file read and written in pieces
#               through two buffers per thread, large files by every thread
#               at their offsets) and the whole-file floor (every file read
#               whole into fresh memory and written whole), both writing as
#               many bytes as pelmora does
#
# Every series runs on all hardware threads; the jobs in TWO_CORES run a
# second series pinned to two cores (the first two this script may run
# on, or TWO_CORE_SET, as `taskset -c` takes it; the tools at 2
# threads, pelmora at 1 and 2 workers). Beside each time: user and system
# time, page faults (minor + major) and peak resident memory of the largest
# process, all from GNU time. Every pelmora output is checked byte for byte
# against the one-worker run's. Sources are generated for their job and
# removed after it; every tree lives in one scratch folder, removed at the
# end. A full run takes about 5 minutes on 15 hardware threads at a load
# of 5-8 (about 10 at a load of 15-35), and needs under 6 GB of disk.
#
#   bench/whole-run.sh [BUILD_DIR]      (default build/bench)
#
# Environment: JOBS (small large medium huge many), TWO_CORES (small huge; empty
# for none), TWO_CORE_SET (the cores of that series), RUNS (3), WORKERS
# (pelmora's worker counts for every job; default the hardware threads, and
# 1 too for many), BENCH_DIR (where the scratch folder goes, /tmp), KEEP=1
# keeps the scratch folder, PELMORA=path measures that binary instead,
# PLOT=file.png the time against workers when WORKERS names several counts.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build=${1:-$root/build/bench}
jobs=${JOBS:-small large medium huge many}
two_cores=${TWO_CORES-small huge}
two_core_set=${TWO_CORE_SET:-$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')}
runs=${RUNS:-3}
cores=$(nproc)
began=$(date +%s)

for tool in sox ffmpeg parallel /usr/bin/time taskset cmake xargs; do
  command -v "$tool" > /dev/null || { echo "whole-run.sh: $tool missing (bench/install-peers.sh)" >&2; exit 1; }
done

bench_dir=${BENCH_DIR:-/tmp}
# The largest job needs its source, the reference output and one more
# output at once: under 4 GB.
free_kb=$(df -Pk "$bench_dir" | awk 'NR == 2 { print $4 }')
if ((free_kb < 6 * 1024 * 1024)); then
  echo "whole-run.sh: less than 6 GB free in $bench_dir (set BENCH_DIR)" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPELMORA_BUILD_BENCH=ON \
  -DPELMORA_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target pelmora make_wav_tree make_long_wav read_write_floor \
  -j"$cores" > /dev/null
pelmora=${PELMORA:-$build/pelmora}
floor=$build/bench/read_write_floor

work=$(mktemp -d "$bench_dir/whole-run.XXXXXX")
if [[ ${KEEP:-0} != 1 ]]; then trap 'rm -rf "$work"' EXIT; fi
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_before=$(load)

# The peers' loops a user would write: the folders first, then one call per
# file, N at a time.
cat > "$work/sox.sh" << 'LOOP'
#!/usr/bin/env bash
set -euo pipefail
src=$1 parallel=$2 rate=$3 bits=$4 channels=$5 dest=$6
cd "$src"
find . -type d -print0 | (cd "$dest" && xargs -0 mkdir -p)
find . -type f -name '*.wav' -print0 |
  xargs -0 -P "$parallel" -I{} sox {} -r "$rate" -b "$bits" -c "$channels" "$dest/{}"
LOOP
cat > "$work/ffmpeg.sh" << 'LOOP'
#!/usr/bin/env bash
set -euo pipefail
src=$1 parallel=$2 rate=$3 bits=$4 channels=$5 dest=$6
case $bits in 8) codec=pcm_u8 ;; *) codec=pcm_s${bits}le ;; esac
cd "$src"
find . -type d -print0 | (cd "$dest" && xargs -0 mkdir -p)
find . -type f -name '*.wav' -print0 |
  parallel --will-cite -0 -j "$parallel" ffmpeg -nostdin -hide_banner -loglevel error -i {} \
    -ar "$rate" -ac "$channels" -c:a "$codec" -map_metadata -1 -fflags +bitexact \
    -flags:a +bitexact -y "$dest/{}"
LOOP
chmod +x "$work/sox.sh" "$work/ffmpeg.sh"

# measure SERIES TOOL COMMAND...: one run of COMMAND DEST into a fresh
# $work/dest, pinned as the series says ($pin); appends "wall user system
# faults peak_kb files" to $work/SERIES.TOOL.results.
measure() {
  local series=$1 name=$2 dest=$work/dest
  shift 2
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
  local start end status=0
  start=$(date +%s.%N)
  "${pin[@]}" /usr/bin/time -f '%U %S %R %F %M' -o "$work/time.txt" "$@" "$dest" \
    > "$work/$name.log" 2>&1 || status=$?
  end=$(date +%s.%N)
  local written
  written=$(find "$dest" -type f -name '*.wav' | wc -l)
  if [[ $status -ne 0 ]]; then
    echo "whole-run.sh: $name exited with $status (log: tail below)" >&2
    tail -3 "$work/$name.log" >&2
  fi
  read -r user sys minor major peak < <(tail -1 "$work/time.txt")
  awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" -v f="$((minor + major))" -v p="$peak" \
    -v n="$written" 'BEGIN { printf "%.4f %.2f %.2f %d %d %d\n", b - a, u, s, f, p, n }' \
    >> "$work/$series.$name.results"
}

# median FILE COLUMN, least FILE COLUMN
median() {
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
least() { sort -g -k"$2,$2" "$1" | awk -v c="$2" 'NR == 1 { print $c }'; }
divide() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
scaled() { awk -v a="$1" -v k="$2" 'BEGIN { printf "%.4f", a * k }'; }

label() {
  case $1 in
    pelmora-1) echo "pelmora, 1 worker" ;;
    pelmora-*) echo "pelmora, ${1#pelmora-} workers" ;;
    sox) echo "\`xargs -P$width sox\`" ;;
    ffmpeg) echo "GNU parallel -j$width + ffmpeg" ;;
    floor-pieces) echo "streaming floor, $width threads" ;;
    floor-whole) echo "whole-file floor, $width threads" ;;
  esac
}

# run_series JOB SERIES DESCRIPTION RATE BITS CHANNELS: every tool over
# $work/src, $runs rounds alternated, then the series' table.
run_series() {
  local job=$1 series=$2 description=$3 rate=$4 bits=$5 channels=$6
  local src=$work/src files
  files=$(find "$src" -type f -name '*.wav' | wc -l)
  local counts=() tools=()
  if [[ $series == *-2 ]]; then
    counts=(1 2)
  elif [[ -n ${WORKERS:-} ]]; then
    read -r -a counts <<< "$WORKERS"
  else
    [[ $job == many ]] && counts=(1)
    counts+=("$cores")
  fi
  for n in "${counts[@]}"; do tools+=("pelmora-$n"); done
  tools+=(sox ffmpeg floor-pieces floor-whole)
  local main=pelmora-$width
  [[ " ${tools[*]} " == *" $main "* ]] || main=pelmora-${counts[-1]}

  # ffmpeg's share of the many-file job: the first 250 files of its first
  # folder, linked into a tree of their own (taken by awk, which reads to
  # the end: head would leave sort writing into a closed pipe, and pipefail
  # end the script).
  local ffmpeg_src=$src ffmpeg_scale=1
  if [[ $job == many ]]; then
    ffmpeg_src=$work/ffmpeg-src
    if [[ ! -d $ffmpeg_src ]]; then
      mkdir -p "$ffmpeg_src"
      find "$src/d000" -type f -name '*.wav' | sort | awk 'NR <= 250' | xargs ln -t "$ffmpeg_src"
    fi
    ffmpeg_scale=$(awk -v a="$files" -v b="$(find "$ffmpeg_src" -type f | wc -l)" \
      'BEGIN { printf "%g", a / b }')
  fi

  # The reference output, the floors' sizes (and a warm page cache): one worker.
  if [[ ! -d $work/ref ]]; then
    mkdir -p "$work/ref"
    PELMORA_THREADS=1 "$pelmora" -s "$src" -r "$rate" -b "$bits" -c "$channels" -l \
      -d "$work/ref" > /dev/null
  fi
  local checked=" " series_load_before
  series_load_before=$(load)
  for ((r = 0; r < runs; ++r)); do
    for ((i = 0; i < ${#tools[@]}; ++i)); do
      local tool=${tools[(i + r) % ${#tools[@]}]}
      case $tool in
        pelmora-*)
          measure "$series" "$tool" env PELMORA_THREADS="${tool#pelmora-}" "$pelmora" -s "$src" \
            -r "$rate" -b "$bits" -c "$channels" -l -d
          if [[ $checked != *" $tool "* ]]; then
            diff -r -q "$work/ref" "$work/dest" > /dev/null ||
              echo "whole-run.sh: $tool wrote other bytes than one worker" >&2
            checked+="$tool "
          fi
          ;;
        sox) measure "$series" sox "$work/sox.sh" "$src" "$width" "$rate" "$bits" "$channels" ;;
        ffmpeg)
          measure "$series" ffmpeg "$work/ffmpeg.sh" "$ffmpeg_src" "$width" "$rate" "$bits" \
            "$channels"
          ;;
        floor-*) measure "$series" "$tool" "$floor" "${tool#floor-}" "$width" "$src" "$work/ref" ;;
      esac
    done
  done
  rm -rf "$work/dest"

  local base
  base=$(median "$work/$series.$main.results" 1)
  {
    echo "### $description$([[ $series == *-2 ]] && echo ', on 2 cores')"
    echo
    echo "Min and median of $runs alternated runs on $width of $cores hardware threads; load average (1, 5, 15 min) $series_load_before before, $(load) after."
    echo "Faults are page faults (minor + major); peak RSS is the largest process's."
    echo
    echo "| Tool | Wall min (s) | Wall median (s) | User (s) | System (s) | Faults | Peak RSS (MB) | Files | ÷ $(label "$main") |"
    echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
    for tool in "${tools[@]}"; do
      local f=$work/$series.$tool.results scale=1 note=''
      if [[ $tool == ffmpeg && $ffmpeg_scale != 1 ]]; then
        scale=$ffmpeg_scale note=" (×$ffmpeg_scale: $(find "$ffmpeg_src" -type f | wc -l) files measured)"
      fi
      printf '| %s%s | %.3f | %.3f | %.2f | %.2f | %.0f | %.0f | %d / %d | %s |\n' \
        "$(label "$tool")" "$note" "$(scaled "$(least "$f" 1)" "$scale")" \
        "$(scaled "$(median "$f" 1)" "$scale")" "$(scaled "$(median "$f" 2)" "$scale")" \
        "$(scaled "$(median "$f" 3)" "$scale")" "$(scaled "$(median "$f" 4)" "$scale")" \
        "$(awk -v k="$(median "$f" 5)" 'BEGIN { print k / 1024 }')" "$(median "$f" 6)" "$files" \
        "$(divide "$(scaled "$(median "$f" 1)" "$scale")" "$base")"
    done
    echo
    local floors=()
    for fl in pieces whole; do
      local f=$work/$series.floor-$fl.results what=streaming
      [[ $fl == whole ]] && what=whole-file
      floors+=("$(divide "$base" "$(median "$f" 1)")× the $what floor (min ÷ min $(divide "$(least "$work/$series.$main.results" 1)" "$(least "$f" 1)")×)")
    done
    echo "$(label "$main"): ${floors[0]}; ${floors[1]}."
    for peer in sox ffmpeg; do
      local k=1
      [[ $peer == ffmpeg ]] && k=$ffmpeg_scale
      echo "$(label "$peer") ÷ pelmora: $(divide "$(scaled "$(median "$work/$series.$peer.results" 1)" "$k")" "$base")×."
    done
    if [[ -f $work/$series.pelmora-1.results && $main != pelmora-1 ]]; then
      echo "pelmora's speed-up from 1 to ${main#pelmora-} workers: $(divide "$(median "$work/$series.pelmora-1.results" 1)" "$base")×."
    fi
    echo
  } | tee -a "$work/report.md"

  # For the summary and the plot.
  local row
  row="| $description | $width | $(printf '%.3f' "$base")"
  row+=" | $(divide "$(median "$work/$series.sox.results" 1)" "$base")"
  row+=" | $(divide "$(scaled "$(median "$work/$series.ffmpeg.results" 1)" "$ffmpeg_scale")" "$base")"
  row+=" | $(divide "$base" "$(median "$work/$series.floor-pieces.results" 1)")"
  row+=" | $(divide "$base" "$(median "$work/$series.floor-whole.results" 1)")"
  row+=" | $(awk -v k="$(median "$work/$series.$main.results" 5)" 'BEGIN { printf "%.0f", k / 1024 }')"
  echo "$row |" >> "$work/summary.md"
  if [[ $series != *-2 ]]; then
    echo "$description" > "$work/$job.title"
    for n in "${counts[@]}"; do
      echo "$job $n $(median "$work/$series.pelmora-$n.results" 1)" >> "$work/workers.dat"
    done
  fi
}

# What replacing costs: pelmora into an empty destination, and into the full
# one its previous run left, where every file replaces one and is flushed to
# the device (fsync) before the rename, the folder after it. Alternated,
# medians of the same number of runs, over the small job's tree.
replacing() {
  local rate=$1 bits=$2 channels=$3
  into() {
    local name=$1 dest=$work/dest-$1 start end
    [[ $name == fresh ]] && rm -rf "$dest"
    start=$(date +%s.%N)
    /usr/bin/time -f '%U %S' -o "$work/time.txt" "$pelmora" -s "$work/src" -r "$rate" \
      -b "$bits" -c "$channels" -l -d "$dest" > /dev/null
    end=$(date +%s.%N)
    read -r user sys < <(tail -1 "$work/time.txt")
    awk -v a="$start" -v b="$end" -v u="$user" -v s="$sys" \
      'BEGIN { printf "%.4f %.2f\n", b - a, u + s }' >> "$work/into-$name.results"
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
      local what='empty (every file new)'
      [[ $name == full ]] && what='full (every file replaced)'
      printf '| %s | %.3f | %.2f |\n' "$what" "$(median "$work/into-$name.results" 1)" \
        "$(median "$work/into-$name.results" 2)"
    done
    echo
  } | tee -a "$work/report.md"
  rm -rf "$work/dest-fresh" "$work/dest-full"
}

# job JOB: its description and target.
for job in $jobs; do
  rm -rf "$work/src" "$work/ref"
  mkdir -p "$work/src"
  case $job in
    small)
      "$build/bench/make_wav_tree" "$work/src" 200 14
      set -- "200 files, $(du -sm "$work/src" | cut -f1) MB → 22050/8/2" 22050 8 2
      ;;
    large)
      for i in 1 2 3 4; do
        "$build/bench/make_long_wav" "$work/src/long$i.wav" 96000 24 2 868 "$i" &
      done
      wait
      set -- "4 × 500 MB, 96000/24/2 → 44100/16/2" 44100 16 2
      ;;
    medium)
      # 17 to 57 seconds each: 3 to 10 MB.
      for i in $(seq 0 299); do
        echo "$work/src/f$((i % 10))/m$i.wav $((17 + i * 7 % 41)) $i"
      done | while read -r file seconds seed; do
        mkdir -p "$(dirname "$file")"
        echo "$file 44100 16 2 $seconds $seed"
      done | xargs -P "$cores" -L 1 "$build/bench/make_long_wav"
      set -- "300 files of 3-10 MB, 44100/16/2 → 48000/24/2" 48000 24 2
      ;;
    huge)
      "$build/bench/make_long_wav" "$work/src/huge.wav" 96000 24 2 3300 7
      set -- "one 1.9 GB file, 96000/24/2 → 44100/16/2" 44100 16 2
      ;;
    many)
      "$build/bench/make_wav_tree" "$work/src" 20000 0.05 1000
      set -- "20,000 files of a few KB, 1,000 per folder → 22050/16/2" 22050 16 2
      ;;
    *)
      echo "whole-run.sh: no job $job (small large medium huge many)" >&2
      exit 2
      ;;
  esac
  pin=() width=$cores
  run_series "$job" "$job" "$@"
  [[ $job == small ]] && replacing "${@:2}"
  if [[ " $two_cores " == *" $job "* ]]; then
    pin=(taskset -c "$two_core_set") width=2
    run_series "$job" "$job-2" "$@"
  fi
  rm -rf "$work/src" "$work/ref" "$work/ffmpeg-src"
done

echo "### Summary"
echo
echo "Median wall time of pelmora (at as many workers as threads, or the last count of WORKERS); the peers as their time ÷ pelmora's (above 1: pelmora is faster); the floors as pelmora's time ÷ theirs. Load average $load_before before the run, $(load) after; $(( $(date +%s) - began )) s in all."
echo
echo "| Job | Threads | pelmora (s) | \`xargs sox\` ÷ pelmora | parallel + ffmpeg ÷ pelmora | pelmora ÷ streaming floor | pelmora ÷ whole-file floor | pelmora's peak RSS (MB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|"
cat "$work/summary.md"
echo
# The aims, from the medians above.
verdict() { awk -v a="$1" -v op="$2" -v g="$3" 'BEGIN {
  print ((op == "<=" ? a <= g : a >= g) ? "met" : "not met") }'; }
aims=()
for job in $jobs; do
  f=$work/$job.pelmora-$cores.results
  [[ -f $f ]] || continue
  t=$(median "$f" 1)
  # Bulk jobs within twice the floor, one huge file (every worker on it)
  # and the many small ones within one and a half.
  limit=2
  [[ $job == huge || $job == many ]] && limit=1.5
  r=$(divide "$t" "$(median "$work/$job.floor-pieces.results" 1)")
  aims+=("$(cat "$work/$job.title"): pelmora ÷ streaming floor $r (at most $limit: $(verdict "$r" '<=' "$limit"))")
  if [[ $job == many && -f $work/$job.pelmora-1.results ]]; then
    r=$(divide "$(median "$work/$job.pelmora-1.results" 1)" "$t")
    aims+=("$(cat "$work/$job.title"): speed-up from 1 to $cores workers $r (at least 4: $(verdict "$r" '>=' 4))")
  fi
  if [[ $job == small && -f $work/$job-2.pelmora-2.results ]]; then
    r=$(divide "$(median "$work/$job-2.sox.results" 1)" "$(median "$work/$job-2.pelmora-2.results" 1)")
    aims+=("$(cat "$work/$job.title"), on 2 cores: \`xargs -P2 sox\` ÷ pelmora $r (at least 6: $(verdict "$r" '>=' 6))")
  fi
  if [[ $job == huge ]]; then
    for s in "$job" "$job-2"; do
      for g in "$work/$s".pelmora-*.results; do
        [[ -f $g ]] || continue
        n=${g##*pelmora-}
        n=${n%.results}
        peak=$(awk -v k="$(median "$g" 5)" 'BEGIN { printf "%.0f", k / 1024 }')
        aims+=("$(cat "$work/$job.title"), $n worker(s)$([[ $s == *-2 ]] && echo ' on 2 cores'): peak RSS $peak MB (at most $((64 * n + 32)) MB: $(verdict "$peak" '<=' $((64 * n + 32))))")
      done
    done
  fi
done
if ((${#aims[@]} > 0)); then
  printf -- '- %s\n' "${aims[@]}"
  echo
fi
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $cores hardware threads."

if [[ -n ${PLOT:-} && -f $work/workers.dat ]] && command -v gnuplot > /dev/null; then
  plot=()
  colour=1
  tics=()
  for job in $jobs; do
    grep "^$job " "$work/workers.dat" | cut -d' ' -f2- > "$work/$job.dat"
    (($(wc -l < "$work/$job.dat") > 1)) || continue
    one=$(awk 'NR == 1 { print $1 * $2 }' "$work/$job.dat")
    plot+=("'$work/$job.dat' using 1:2 with linespoints lw 2 pt 7 lc $colour title '$(cat "$work/$job.title")'")
    plot+=("$one / x with lines dt 2 lc $colour notitle")
    colour=$((colour + 1))
  done
  read -r -a tics < <(cut -d' ' -f2 "$work/workers.dat" | sort -n -u | xargs)
  if ((${#plot[@]} > 0)); then
    command=$(IFS=,; echo "plot ${plot[*]}")
    gnuplot -e "out='$PLOT'" "$here/workers.gp" \
      -e "set xtics ($(IFS=,; echo "${tics[*]}")); set xrange [0.9:$((cores + cores / 8 + 1))]; $command"
  fi
fi
