# The opacity plot of docs/how-it-works.md, from make_figures' data:
#   gnuplot -e "dir='docs/figures'" tools/opacity.gp
# Columns of opacity.tsv: grey, alpha, then red, green and blue for 16, 15,
# 24 and 32 bits (24 bits ends as 32 does).
set terminal pngcairo size 760,440 font "sans,10"
set output dir.'/opacity.png'
set xlabel 'grey level of a three-plane mask (one-plane masks: only every fourth grey or so)'
set ylabel 'how far white over black gets in one frame'
set xrange [85:180]
set yrange [0:1.02]
set key bottom right
set grid
set label 'no further from grey 170 up' at 150,0.5
plot dir.'/opacity.tsv' using 1:3 with steps lw 2 title '16 bits, red and blue', \
     '' using 1:4 with steps lw 2 title '16 bits, green', \
     '' using 1:6 with steps lw 2 dashtype 2 title '15 bits, red', \
     '' using 1:13 with steps lw 2 title '32 bits, green and blue', \
     '' using 1:12 with steps lw 2 dashtype 2 title '32 bits, red'
