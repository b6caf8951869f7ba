# The opacity plot of docs/how-it-works.md, from make_figures' data:
#   gnuplot -e "dir='docs/figures'" tools/opacity.gp
set terminal pngcairo size 760,420 font "sans,10"
set output dir.'/opacity.png'
set xlabel 'grey level of the mask'
set ylabel 'opacity after n draws'
set xrange [86:255]
set yrange [0:1.02]
set key bottom right
set grid
set arrow from 90,0 to 90,1.02 nohead dashtype 2 lc rgb '#888888'
set label 'soft only left of here' at 92,0.08
plot dir.'/opacity.tsv' using 1:3 with lines lw 2 title 'n = 1', \
     '' using 1:4 with lines lw 2 title 'n = 8', \
     '' using 1:5 with lines lw 2 title 'n = 32', \
     '' using 1:6 with lines lw 2 title 'n = 112'
