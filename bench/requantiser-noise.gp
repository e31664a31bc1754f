# Draws bench/requantiser-noise.png from the noise spectra requantiser_bench
# writes (spectra.tsv: frequency, then one column of dB per hertz per
# requantiser), 24-bit stereo narrowed to 16 bits at 44100 Hz. Called by
# requantiser-bench.sh with `data` set to the table and `out` to the PNG.
set terminal pngcairo size 1200,700 font "sans,11"
set output out
set datafile separator "\t"
set key autotitle columnhead
set key top left
set grid
set title "Requantising noise, 24 → 16 bits at 44100 Hz (spectrum of output − input)"
set xlabel "Frequency (Hz)"
set ylabel "dB re full scale per Hz"
set logscale x
set xrange [20:22050]
set style line 1 lc rgb "#d62728" lw 2.5
set style line 2 lc rgb "#7f7f7f" lw 1.5
set style line 3 lc rgb "#1f77b4" lw 1.5
set style line 4 lc rgb "#2ca02c" lw 1.5
set style line 5 lc rgb "#9467bd" lw 1.5
set style line 6 lc rgb "#ff7f0e" lw 1.5
stats data skip 1 nooutput
plot for [i=2:STATS_columns] data using 1:i with lines ls (i - 1)
