# Time against workers for the whole-run benchmark's jobs: the frame of the
# plot. whole-run.sh names the output, sets the worker counts as the x tics
# and adds one plot command, a line per job it ran and beside each the time
# perfect scaling from one worker gives:
#   gnuplot -e "out='workers.png'" bench/workers.gp -e "set xtics (...); plot ..."
set terminal pngcairo size 900,560 font "sans,11"
set output out
set title "pelmora whole runs: wall time against workers"
set xlabel "workers (PELMORA_THREADS)" noenhanced
set ylabel "wall time (s)"
set logscale xy
set grid
set key top right
