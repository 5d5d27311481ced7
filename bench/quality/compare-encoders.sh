#!/usr/bin/env bash
# Measures the library's quality levels beside two peer IMA ADPCM encoders on every file of a
# corpus (make-corpus.sh makes one): ffmpeg's adpcm_ima_wav at -trellis 0..8 and adpcm-xq at
# lookahead 0..8, both in 256-byte blocks. Every output is decoded back to 16-bit PCM and held to
# the original with adpcm-block-measure compare, over the original's length.
#
# Usage: bench/quality/compare-encoders.sh [--levels 0,1,...] [--quick] [--measure PATH]
#                                          CORPUS_DIR OUT_DIR
#   --levels   our levels to run (default: all the tool knows); level 0 is always run, since
#              every gain is taken over it
#   --quick    the peers at settings 0, 4 and 8 only (ffmpeg's trellis codes at 1-4x real time)
#   --measure  the adpcm-block-measure program (default: build/dev/bench/quality/ of this tree)
#   --peer-timeout SECONDS
#              the longest one peer encode may take (default 300); one that takes longer is
#              stopped and noted, and has no row (adpcm-xq's deep lookahead can take 100 times
#              real time on clipped square waves)
#
# Writes OUT_DIR/results.tsv (file, channels, audio seconds, encoder, setting, SNR in dB, encode
# seconds), OUT_DIR/summary.md and OUT_DIR/gain-vs-speed.svg. Our levels are timed inside the
# tool around the file call on one thread; the peers are timed around their whole process (start,
# WAVE parsing and writing included), one file at a time. A peer that is missing is skipped with
# a note in the summary. adpcm-xq's source is taken from ADPCM_XQ_SOURCE when set.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
levels=""
quick=0
peer_timeout=300
measure="$here/../../build/dev/bench/quality/adpcm-block-measure"
while [[ $# -gt 0 ]]; do
  case $1 in
    --levels) levels=${2:?--levels needs a list}; shift 2 ;;
    --quick) quick=1; shift ;;
    --measure) measure=${2:?--measure needs a path}; shift 2 ;;
    --peer-timeout) peer_timeout=${2:?--peer-timeout needs seconds}; shift 2 ;;
    --) shift; break ;;
    -*) echo "compare-encoders.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[[ $# -eq 2 ]] || { sed -n 7,18p "${BASH_SOURCE[0]}" | cut -c3- >&2; exit 2; }
corpus=$1
out=$2
[[ -x $measure ]] || { echo "compare-encoders.sh: no adpcm-block-measure at $measure (build the bench targets or pass --measure)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "compare-encoders.sh: needs python3" >&2; exit 2; }
shopt -s nullglob
files=("$corpus"/*.wav)
[[ ${#files[@]} -gt 0 ]] || { echo "compare-encoders.sh: no .wav file in $corpus" >&2; exit 2; }
if [[ $quick -eq 1 ]]; then settings=(0 4 8); else settings=(0 1 2 3 4 5 6 7 8); fi

mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tsv="$out/results.tsv"
notes="$out/notes.txt"
: >"$notes"
printf 'file\tchannels\taudio_seconds\tencoder\tsetting\tsnr_db\tseconds\n' >"$tsv"

echo "compare-encoders.sh: our levels" >&2
level_args=()
[[ -n $levels ]] && level_args=(--levels "$levels")
"$measure" levels "${level_args[@]}" --workers 1 --tsv "$corpus" |
  awk -F'\t' 'NR > 1 { printf "%s\t%s\t%s\tadpcm-block\t%s\t%s\t%s\n", $1, $2, $3, $4, $5, $6 }' >>"$tsv"

# The peers: adpcm-xq is built here from its source; ffmpeg is the system's.
xq=""
xq_source=${ADPCM_XQ_SOURCE:-/work/shared/peers/adpcm-xq}
if [[ -f $xq_source/adpcm-xq.c ]] && command -v gcc >/dev/null; then
  if gcc -O3 -o "$work/adpcm-xq" "$xq_source/adpcm-xq.c" "$xq_source/adpcm-lib.c" \
       "$xq_source/adpcm-dns.c" -lm 2>"$work/xq-build.log"; then
    xq="$work/adpcm-xq"
  else
    echo "adpcm-xq skipped: it did not build ($(head -n 1 "$work/xq-build.log"))" >>"$notes"
  fi
else
  echo "adpcm-xq skipped: no source at $xq_source or no gcc" >>"$notes"
fi
have_ffmpeg=0
if command -v ffmpeg >/dev/null; then
  have_ffmpeg=1
else
  echo "ffmpeg skipped: not installed (Debian: ffmpeg)" >>"$notes"
fi

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", b - a }'; }

# decode CODED OUT: 16-bit PCM WAVE of an IMA ADPCM WAVE file.
decode() {
  if [[ $have_ffmpeg -eq 1 ]]; then
    ffmpeg -v error -nostdin -y -i "$1" -c:a pcm_s16le "$2"
  else
    "$xq" -q -y -d "$1" "$2"
  fi
}

# record FILE ENCODER SETTING CODED SECONDS: decodes, measures and adds the row.
record() {
  local file=$1 encoder=$2 setting=$3 coded=$4 seconds=$5
  decode "$coded" "$work/decoded.wav"
  local snr channels
  # The peers' last block is padded past the original; the tool compares the frames both have
  # and says so on standard error.
  snr=$("$measure" compare "$file" "$work/decoded.wav" 2>/dev/null | awk '$1 == "all" { print $2 }')
  [[ -n $snr ]] || { echo "compare-encoders.sh: no figure for $encoder $setting on $file" >&2; exit 1; }
  channels=$(awk -v f="$(basename "$file")" -F'\t' '$1 == f && $4 == "adpcm-block" { print $2 "\t" $3; exit }' "$tsv")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$(basename "$file")" "$channels" "$encoder" "$setting" "$snr" \
    "$seconds" >>"$tsv"
}

# A peer encode that failed or ran past the limit: noted, with no row.
timed_out() {
  echo "$1 $2 on $(basename "$3"): failed or ran past ${peer_timeout} s; no figure" >>"$notes"
}

for file in "${files[@]}"; do
  echo "compare-encoders.sh: peers on $(basename "$file")" >&2
  for n in "${settings[@]}"; do
    if [[ $have_ffmpeg -eq 1 ]]; then
      start=$(now)
      if timeout "$peer_timeout" ffmpeg -v error -nostdin -y -i "$file" -c:a adpcm_ima_wav \
           -block_size 256 -trellis "$n" "$work/ffmpeg.wav"; then
        stop=$(now)
        record "$file" ffmpeg "$n" "$work/ffmpeg.wav" "$(elapsed "$start" "$stop")"
      else
        timed_out ffmpeg "$n" "$file"
      fi
    fi
    if [[ -n $xq ]]; then
      rm -f "$work/xq.wav"
      start=$(now)
      if timeout "$peer_timeout" "$xq" -q -y -f "-$n" -b8 "$file" "$work/xq.wav"; then
        stop=$(now)
        record "$file" adpcm-xq "$n" "$work/xq.wav" "$(elapsed "$start" "$stop")"
      else
        timed_out adpcm-xq "$n" "$file"
      fi
    fi
  done
done

python3 "$here/summarize.py" "$tsv" "$notes" "$out/summary.md" "$out/gain-vs-speed.svg"
echo "compare-encoders.sh: $out/summary.md, $out/gain-vs-speed.svg, $tsv" >&2
