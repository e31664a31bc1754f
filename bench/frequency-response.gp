# Draws bench/frequency-response.png from the two tables converter_bench
# --response writes (response.tsv: gain of each input tone; image.tsv:
# level of each tone's first image), 44100 -> 48000 Hz. Called by
# plot-response.sh with `data` set to their folder and `out` to the PNG.
set terminal pngcairo size 1400,1000 font "sans,11"
set output out
set datafile separator "\t"
set datafile missing "nan"
set key autotitle columnhead
set grid
set style line 1 lc rgb "#d62728" lw 2.5
set style line 2 lc rgb "#1f77b4" lw 1.5
set style line 3 lc rgb "#2ca02c" lw 1.5
set style line 4 lc rgb "#9467bd" lw 1.5
set style line 5 lc rgb "#ff7f0e" lw 1.5
entries = 5
nyquist = 22050.0
set arrow 1 from 0.90 * nyquist, graph 0 to 0.90 * nyquist, graph 1 nohead dt 3 lc rgb "gray40"
set arrow 2 from 0.95 * nyquist, graph 0 to 0.95 * nyquist, graph 1 nohead dt 3 lc rgb "gray40"
set multiplot title "Measured frequency response, 44100 Hz → 48000 Hz, 16-bit target (dotted: 90% and 95% of 22050 Hz)"

set size 1, 0.48
set origin 0, 0.48
set title "Whole band: gain of input tones (solid) and level of their images above 22050 Hz (dashed)"
set xlabel "Frequency (Hz)"
set ylabel "dB"
set xrange [0:24000]
set yrange [-210:10]
set key bottom left
plot for [i=2:entries + 1] data."/response.tsv" using 1:i with lines ls (i - 1), \
     for [i=2:entries + 1] data."/image.tsv" using 1:i with lines ls (i - 1) dt 2 notitle

set size 0.5, 0.48
set origin 0, 0
set title "Passband edge"
set xrange [18000:22050]
set yrange [-6:0.5]
set key bottom left
plot for [i=2:entries + 1] data."/response.tsv" using 1:i with lines ls (i - 1)

set origin 0.5, 0
set title "Passband flatness"
set xrange [0:21000]
set yrange [-0.03:0.01]
set key bottom left
plot for [i=2:entries + 1] data."/response.tsv" using 1:i with lines ls (i - 1)
unset multiplot
