#!/usr/bin/env python3
"""Summary of compare-encoders.sh's results: summarize.py RESULTS.tsv NOTES.txt SUMMARY.md CHART.svg

Per encoder setting: the mean SNR, the mean and smallest gain over our level 0 (per file, then
averaged), and the speed in times real time (all audio seconds over all encode seconds). Per file:
each of our levels against the best of the peers' strongest settings, so whether a level is at
least as clean as the best peer on every file can be read off. The chart plots mean gain against
speed on a log axis, one point per encoder setting, one colour per encoder.
"""
import csv
import math
import sys
from collections import defaultdict

OURS = "adpcm-block"
# The strongest setting of each peer that the comparison runs.
STRONGEST = {"ffmpeg": "8", "adpcm-xq": "8"}
COLOURS = {"adpcm-block": "#1f77b4", "ffmpeg": "#d62728", "adpcm-xq": "#2ca02c"}


def number(text):
    return float(text)  # "inf" and "-inf" read as infinities


def main(results, notes_path, summary_path, chart_path):
    rows = list(csv.DictReader(open(results), delimiter="\t"))
    snr = {}  # (encoder, setting) -> {file: dB}
    seconds = defaultdict(float)
    audio = defaultdict(float)
    audio_of = {}
    for row in rows:
        key = (row["encoder"], row["setting"])
        snr.setdefault(key, {})[row["file"]] = number(row["snr_db"])
        seconds[key] += float(row["seconds"])
        audio[key] += float(row["audio_seconds"])
        audio_of[row["file"]] = float(row["audio_seconds"])
    base = snr.get((OURS, "0"), {})
    files = sorted(base)
    keys = sorted(snr, key=lambda k: (k[0] != OURS, k[0], int(k[1])))

    def gains(key):
        return [snr[key][f] - base[f] for f in files
                if f in snr[key] and math.isfinite(snr[key][f]) and math.isfinite(base[f])]

    out = ["# IMA ADPCM encoders: SNR gain over adpcm-block level 0, and speed", ""]
    out.append(f"{len(files)} files, {sum(audio_of.get(f, 0) for f in files):.0f} s of audio. "
               "Gain: per file, SNR of the setting minus SNR of our level 0, in dB. Speed: audio "
               "seconds over encode seconds (ours: the file call on one thread; peers: their "
               "whole process).")
    notes = [line.strip() for line in open(notes_path) if line.strip()]
    if notes:
        out += [""] + [f"- {note}" for note in notes]
    out += ["", "| encoder | setting | mean SNR dB | mean gain dB | min gain dB | speed x real time |",
            "|---|---|---|---|---|---|"]
    points = []
    for key in keys:
        g = gains(key)
        finite = [v for v in snr[key].values() if math.isfinite(v)]
        mean_snr = sum(finite) / len(finite) if finite else float("nan")
        mean_gain = sum(g) / len(g) if g else float("nan")
        speed = audio[key] / seconds[key] if seconds[key] > 0 else float("inf")
        out.append(f"| {key[0]} | {key[1]} | {mean_snr:.3f} | {mean_gain:.3f} | "
                   f"{min(g) if g else float('nan'):.3f} | {speed:.3g} |")
        if math.isfinite(mean_gain) and math.isfinite(speed):
            points.append((key, speed, mean_gain))

    levels = sorted({k[1] for k in keys if k[0] == OURS}, key=int)
    peers = [(p, s) for p, s in STRONGEST.items() if (p, s) in snr]
    out += ["", "## Per file: our levels against the best peer", ""]
    if not peers:
        out.append("No peer results at their strongest settings.")
    else:
        out.append("Best peer: the higher SNR of " +
                   " and ".join(f"{p} {s}" for p, s in peers) +
                   ". Each level column: SNR of that level minus the best peer's (>= 0: at least "
                   "as clean).")
        out += ["", "| file | best peer dB | " + " | ".join(f"L{l} - peer" for l in levels) + " |",
                "|---|---|" + "---|" * len(levels)]
        worst = {l: float("inf") for l in levels}
        for f in files:
            # A peer setting without a figure for this file (stopped at the time limit) counts
            # as absent.
            best = max(snr[k].get(f, float("-inf")) for k in peers)
            if best == float("-inf"):
                out.append(f"| {f} | no peer figure | " + " | ".join("" for _ in levels) + " |")
                continue
            cells = []
            for l in levels:
                d = snr[(OURS, l)].get(f, float("nan")) - best
                worst[l] = min(worst[l], d)
                cells.append(f"{d:+.3f}")
            out.append(f"| {f} | {best:.3f} | " + " | ".join(cells) + " |")
        out += ["", "| level | smallest margin over the best peer dB | at least as clean on every file |",
                "|---|---|---|"]
        for l in levels:
            out.append(f"| {l} | {worst[l]:+.3f} | {'yes' if worst[l] >= 0 else 'no'} |")
    open(summary_path, "w").write("\n".join(out) + "\n")
    open(chart_path, "w").write(chart(points))


def chart(points):
    width, height, left, right, top, bottom = 760, 480, 70, 150, 40, 60
    if not points:
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">'
                '<text x="20" y="40">no results</text></svg>\n')
    xs = [math.log10(p[1]) for p in points]
    ys = [p[2] for p in points]
    x0, x1 = math.floor(min(xs)), math.ceil(max(xs))
    if x1 == x0:
        x1 += 1
    y0, y1 = math.floor(min(ys + [0.0])), math.ceil(max(ys + [0.0]))
    if y1 == y0:
        y1 += 1
    pw, ph = width - left - right, height - top - bottom

    def px(x):
        return left + (x - x0) / (x1 - x0) * pw

    def py(y):
        return top + (y1 - y) / (y1 - y0) * ph

    s = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
         'font-family="sans-serif" font-size="12">',
         f'<rect width="{width}" height="{height}" fill="white"/>',
         f'<text x="{left}" y="24" font-size="15">SNR gain over adpcm-block level 0 against '
         'encoding speed</text>']
    for e in range(x0, x1 + 1):
        s.append(f'<line x1="{px(e):.1f}" y1="{top}" x2="{px(e):.1f}" y2="{top + ph}" stroke="#ddd"/>')
        s.append(f'<text x="{px(e):.1f}" y="{top + ph + 18}" text-anchor="middle">{10 ** e:g}x</text>')
    step = max(1, math.ceil((y1 - y0) / 10))
    for y in range(y0, y1 + 1, step):
        s.append(f'<line x1="{left}" y1="{py(y):.1f}" x2="{left + pw}" y2="{py(y):.1f}" '
                 f'stroke="{"#888" if y == 0 else "#ddd"}"/>')
        s.append(f'<text x="{left - 8}" y="{py(y) + 4:.1f}" text-anchor="end">{y}</text>')
    s.append(f'<text x="{left + pw / 2}" y="{height - 18}" text-anchor="middle">encoding speed, '
             'times real time (log scale)</text>')
    s.append(f'<text transform="translate(18 {top + ph / 2}) rotate(-90)" text-anchor="middle">'
             'mean SNR gain over level 0, dB</text>')
    by_encoder = defaultdict(list)
    for key, speed, gain in points:
        by_encoder[key[0]].append((int(key[1]), math.log10(speed), gain))
    for encoder, pts in by_encoder.items():
        pts.sort()
        colour = COLOURS.get(encoder, "#555")
        path = " ".join(f"{px(x):.1f},{py(y):.1f}" for _, x, y in pts)
        s.append(f'<polyline points="{path}" fill="none" stroke="{colour}" stroke-opacity="0.5"/>')
        for setting, x, y in pts:
            s.append(f'<circle cx="{px(x):.1f}" cy="{py(y):.1f}" r="4" fill="{colour}"/>')
            s.append(f'<text x="{px(x) + 6:.1f}" y="{py(y) - 6:.1f}" font-size="10" '
                     f'fill="{colour}">{setting}</text>')
    for i, encoder in enumerate(by_encoder):
        y = top + 10 + i * 20
        s.append(f'<circle cx="{left + pw + 20}" cy="{y}" r="5" fill="{COLOURS.get(encoder, "#555")}"/>')
        s.append(f'<text x="{left + pw + 30}" y="{y + 4}">{encoder}</text>')
    s.append("</svg>")
    return "\n".join(s) + "\n"


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
