# Time against workers for the whole-run benchmark's jobs: the frame of the
# plot. whole-run.sh names the output and adds one plot command, a line per
# job it ran and beside each the time perfect scaling from one worker gives:
#   gnuplot -e "out='workers.png'" bench/workers.gp -e "plot ..."
set terminal pngcairo size 900,560 font "sans,11"
set output out
set title "pelmora whole runs: wall time against workers"
set xlabel "workers (PELMORA_THREADS)"
set ylabel "wall time (s)"
set logscale xy
set xtics (1, 2, 4, 8, 15)
set grid
set key top right
