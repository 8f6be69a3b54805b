# The frame cost against the work in the frame, from the sweeps of
# starduel_bench --plot-data. Set on the command line: data (the folder of
# the sweeps), png (the picture to write), floor (microseconds).
set terminal pngcairo size 1100,460 font "DejaVu Sans,10"
set output png
set multiplot layout 1,2 title "Processor time of one match frame (median), against the floor of ".sprintf("%.1f", floor)." us"
set grid
set key bottom right
set ylabel "us per frame"
set yrange [0:*]
set offsets 0, 0, graph 0.1, 0
set xlabel "active shots of each player (10000 stars)"
set xrange [0:255]
plot data."/shots.dat" using 1:2 with linespoints pt 7 ps 0.6 lw 2 title "worst case, fewer shots", \
     floor with lines dt 2 lc rgb "#606060" title "floor", \
     2 * floor with lines lw 1.5 lc rgb "#c00000" title "2 x floor (target)"
set xlabel "stars (255 shots of each player)"
set xrange [0:10000]
plot data."/stars.dat" using 1:2 with linespoints pt 7 ps 0.6 lw 2 lc rgb "#008000" title "worst case, fewer stars", \
     floor with lines dt 2 lc rgb "#606060" title "floor", \
     2 * floor with lines lw 1.5 lc rgb "#c00000" title "2 x floor (target)"
unset multiplot
