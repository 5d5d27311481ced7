# Bar chart of the whole-program time ratios that bench/compare.sh measured, one pair of bars per
# program (and per forced kernel): our median wall time over the peer's, and the same for processor
# time, which a loaded machine disturbs less. Below the line at 1 ours is faster.
#
# Set by compare.sh with -e: datafile (its medians.tsv: program, peer, then wall seconds of ours,
# peer and floor, then processor seconds of ours and peer),
# outfile (the SVG), minutes (length of the audio) and cpu (the processor it ran on).

set datafile separator "\t"
stats datafile using ($3 / $4) nooutput
bars = STATS_records
top = STATS_max
stats datafile using ($6 / $7) nooutput
top = STATS_max > top ? STATS_max : top

# Wide enough that each bar's two-line label stands clear of its neighbours.
set terminal svg size (200 + 180 * bars), 460 dynamic font "sans,12" background rgb "white"
set output outfile
# Program names hold underscores, which enhanced text would read as subscripts.
set termoption noenhanced

set title sprintf("Whole-program time, ours / peer (%d min of audio)\n%s", minutes, cpu)
set ylabel "time ratio (lower is faster)"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border lc rgb "#333333"
set boxwidth 0.9
set key top center horizontal samplen 2
set grid ytics lc rgb "#dddddd"
# Room above the tallest bar for its value and the key, and the parity line always in view.
set yrange [0:(top > 1 ? top : 1) * 1.3]
set xtics nomirror scale 0
set bmargin 5
set ytics nomirror

# Parity line: a bar reaching it means the same time as the peer.
set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead dt 2 lw 1.5 lc rgb "#b03030" front

plot datafile using ($3 / $4):xticlabels(stringcolumn(1) . "\nvs " . stringcolumn(2)) \
       title "wall time (median)" lc rgb "#3b6ea8", \
     '' using ($6 / $7) title "processor time (user + system)" lc rgb "#9cb9d9", \
     '' using ($0 - 0.17):($3 / $4):(sprintf("%.2f", $3 / $4)) with labels offset 0, 0.8 notitle, \
     '' using ($0 + 0.17):($6 / $7):(sprintf("%.2f", $6 / $7)) with labels offset 0, 0.8 notitle
