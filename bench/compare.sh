#!/usr/bin/env bash
# Times the four programs as whole processes against general audio tools doing the same job
# on the same realistic audio, next to reading the input and writing an output of the same size
# with nothing in between, through a temporary file renamed over the output as the programs write
# (the I/O floor, bench/io_floor: static C) and `true` (process start-up).
#
#   encode_mono   FILE.wav  vs  sndfile-convert -ima-adpcm FILE.wav OUT.wav
#   encode_stereo FILE.wav  vs  ffmpeg ... -c:a adpcm_ima_wav OUT.wav
#   decode_mono   FILE.ima  vs  sox reading the same blocks wrapped as an IMA ADPCM WAVE file
#   decode_stereo FILE.ims  vs  sox, the same for the stereo blocks
#
# Each job is also timed through the library (bench/library_call): its file call, and its block
# call on the whole file read into memory, each checked to give the program's bytes.
#
# Usage: bench/compare.sh [options] [BUILD_DIR] [-- extra hyperfine arguments]
#   BUILD_DIR           build folder holding programs/encode_mono, ... (default: build/release
#                       under the repository)
#   --minutes N         length of the test audio (default 10)
#   --audio-dir DIR     keep the generated audio there and reuse it (default: a temporary folder)
#   --runs N            timed runs per command (default 5)
#   --warmup N          untimed runs per command first (default 1)
#   --kernels "K ..."   time the programs once more per value, with ADPCM_KERNEL=K exported
#   --workers "N ..."   time the programs once more per value, with ADPCM_WORKERS=N exported
#                       (1 shows them on one thread)
#   --ffmpeg-block N    pass -block_size N to ffmpeg: a power of two, 32 to 8192 (its default
#                       is 1024; 64 comes closest to encode_stereo's blocks of 72 bytes)
#   --results DIR       keep the hyperfine JSON, the table and the chart data there
#   --svg FILE          where the chart goes (default BUILD_DIR/performance.svg; "" for none).
#                       The README's chart is docs/performance.svg: name it to renew that one
#   --no-install        fail instead of installing missing tools with apt-get
#
# Programs write to the current folder, so every command runs inside a scratch folder and reads
# its input by absolute path. Each output is removed before each run (untimed), so every command
# creates its file rather than some truncating an old one.
#
# Ratios are medians of one hyperfine call, program over peer: below 1 means the program is
# faster. "ours / floor" says how many times the cost of moving the bytes the program takes.
# "cpu ratio" is the same comparison in processor time (user + system, means): on a shared
# machine wall times swing with the load, processor times much less.
set -euo pipefail

BenchDir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RepoRoot=$(dirname "$BenchDir")
readonly BenchDir RepoRoot

minutes=10
audioDir=""
runs=5
warmup=1
kernels=""
workers=""
ffmpegBlock=""
resultsDir=""
svgSet=0
svg=""
install=1
buildDir="$RepoRoot/build/release"
extra=()

while (($#)); do
  case $1 in
    --minutes) minutes=$2; shift 2 ;;
    --audio-dir) audioDir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --kernels) kernels=$2; shift 2 ;;
    --workers) workers=$2; shift 2 ;;
    --ffmpeg-block) ffmpegBlock=$2; shift 2 ;;
    --results) resultsDir=$2; shift 2 ;;
    --svg) svg=$2; svgSet=1; shift 2 ;;
    --no-install) install=0; shift ;;
    --) shift; extra=("$@"); break ;;
    -h|--help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "compare.sh: unknown option $1" >&2; exit 2 ;;
    *) buildDir=$1; shift ;;
  esac
done
# The tracked chart changes only when it is asked for by name. A relative name is taken from the
# folder the script was started in, since the runs happen elsewhere.
((svgSet)) || svg="$buildDir/performance.svg"
[[ -z $svg || $svg == /* ]] || svg=$PWD/$svg

# --- Tools -----------------------------------------------------------------------------------
# Command -> Debian package. gnuplot-nox: the chart is drawn to a file, no display is wanted.
declare -A packageOf=([hyperfine]=hyperfine [sox]=sox [soxi]=sox [ffmpeg]=ffmpeg
  [sndfile-convert]=sndfile-programs [espeak-ng]=espeak-ng [gnuplot]=gnuplot-nox [jq]=jq)
missing=()
for tool in "${!packageOf[@]}"; do
  [[ $tool == gnuplot && -z $svg ]] && continue
  command -v "$tool" >/dev/null || missing+=("${packageOf[$tool]}")
done
if ((${#missing[@]})); then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  if ((!install)); then
    echo "compare.sh: missing packages: ${missing[*]}" >&2
    exit 2
  fi
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# --- Programs and audio ----------------------------------------------------------------------
buildDir=$(cd "$buildDir" && pwd)
for program in encode_mono encode_stereo decode_mono decode_stereo; do
  [[ -x $buildDir/programs/$program ]] || { echo "compare.sh: no $buildDir/programs/$program" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/adpcm-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
[[ -n $audioDir ]] || audioDir=$work/audio
[[ -n $resultsDir ]] || resultsDir=$work/results
mkdir -p "$audioDir" "$resultsDir" "$work/run"
audioDir=$(cd "$audioDir" && pwd)
resultsDir=$(cd "$resultsDir" && pwd)

echo "Making $minutes min of test audio in $audioDir ..."
"$BenchDir/make_audio.sh" "$audioDir" "$minutes"
mono=$audioDir/mono.wav
stereo=$audioDir/stereo.wav

cd "$work/run"
run=$PWD

# The decoders' input is the encoders' output of the same speech and music, made once here.
"$buildDir/programs/encode_mono" "$mono" >/dev/null
"$buildDir/programs/encode_stereo" "$stereo" >/dev/null
readonly BlockBytes=36 SamplesPerBlock=65 WaveRate=44100
pcmBytes=$(($(stat -c %s "$mono") - 44))
expectedBlocks=$(((pcmBytes + 127) / 128))
[[ $(stat -c %s mono.ima) -eq $((expectedBlocks * BlockBytes)) ]] ||
  { echo "compare.sh: encode_mono wrote $(stat -c %s mono.ima) bytes, not $((expectedBlocks * BlockBytes))" >&2; exit 1; }

# Blocks as an IMA ADPCM WAVE file for sox: "fmt " of 20 bytes (tag 0x11, the channels, 4 bits,
# a 2-byte extension giving the samples per block), "fact" with the sample count, then the blocks
# untouched as "data".
le16() { printf '\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
le32() { printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255)); }
WrapIma() {  # blocks channels
  local dataBytes align=$((BlockBytes * $2))
  dataBytes=$(stat -c %s "$1")
  printf '%b' "RIFF$(le32 $((4 + 8 + 20 + 8 + 4 + 8 + dataBytes)))WAVE"
  printf '%b' "fmt $(le32 20)$(le16 17)$(le16 "$2")$(le32 $WaveRate)"
  printf '%b' "$(le32 $(((WaveRate * align + SamplesPerBlock / 2) / SamplesPerBlock)))"
  printf '%b' "$(le16 $align)$(le16 4)$(le16 2)$(le16 $SamplesPerBlock)"
  printf '%b' "fact$(le32 4)$(le32 $((dataBytes / align * SamplesPerBlock)))"
  printf '%b' "data$(le32 "$dataBytes")"
  cat "$1"
}
WrapIma mono.ima 1 >"$audioDir/mono_ima.wav"
WrapIma stereo.ims 2 >"$audioDir/stereo_ima.wav"
mv mono.ima "$audioDir/mono.ima"
mv stereo.ims "$audioDir/stereo.ims"
blocks=$audioDir/mono.ima
stereoBlocksFile=$audioDir/stereo.ims
wrapped=$audioDir/mono_ima.wav
stereoWrapped=$audioDir/stereo_ima.wav

# --- Timing ----------------------------------------------------------------------------------
# No shell between hyperfine and the commands (-N): start-up of a few milliseconds is part of
# what is compared, and a shell would blur it.
# Each command is given as NAME OUTPUT COMMAND; its output is removed before each of its runs.
Hyperfine() {  # json (name output command)...
  local json=$1
  shift
  local args=()
  while (($#)); do args+=(-n "$1" --prepare "rm -f $2" "$3"); shift 3; done
  hyperfine -N --style basic --warmup "$warmup" --runs "$runs" \
    --export-json "$resultsDir/$json.json" "${extra[@]}" "${args[@]}"
}

# The floor reads the program's input and writes as many bytes as the program's output holds,
# to a temporary file renamed over its output, as the programs do.
floorCommand() {  # input output-size
  echo "$buildDir/bench/io_floor $1 floor.out $2"
}
outputSize() {  # program input
  local dataBytes=$(($(stat -c %s "$2") - 44))
  case $1 in
    encode_mono) echo $(((dataBytes + 127) / 128 * 36)) ;;
    encode_stereo) echo $(((dataBytes + 255) / 256 * 72)) ;;
    decode_mono) echo $(($(stat -c %s "$2") / 36 * 128 + 46)) ;;
    decode_stereo) echo $(($(stat -c %s "$2") / 72 * 256 + 46)) ;;
  esac
}
ffmpegArgs=(-y -loglevel error -i "$stereo" -c:a adpcm_ima_wav)
[[ -z $ffmpegBlock ]] || ffmpegArgs+=(-block_size "$ffmpegBlock")

# program, its command line, its output, the peer's command line and output, the input
declare -A ours peer oursOut peerOut input
ours[encode_mono]="$buildDir/programs/encode_mono $mono"; oursOut[encode_mono]=mono.ima
peer[encode_mono]="sndfile-convert -ima-adpcm $mono peer_mono.wav"; peerOut[encode_mono]=peer_mono.wav
input[encode_mono]=$mono
ours[encode_stereo]="$buildDir/programs/encode_stereo $stereo"; oursOut[encode_stereo]=stereo.ims
peer[encode_stereo]="ffmpeg ${ffmpegArgs[*]} peer_stereo.wav"; peerOut[encode_stereo]=peer_stereo.wav
input[encode_stereo]=$stereo
ours[decode_mono]="$buildDir/programs/decode_mono $blocks"; oursOut[decode_mono]=mono.dec.wav
peer[decode_mono]="sox $wrapped -t wav -e signed -b 16 peer_dec.wav"; peerOut[decode_mono]=peer_dec.wav
input[decode_mono]=$blocks
ours[decode_stereo]="$buildDir/programs/decode_stereo $stereoBlocksFile"; oursOut[decode_stereo]=stereo.dec.wav
peer[decode_stereo]="sox $stereoWrapped -t wav -e signed -b 16 peer_dec_stereo.wav"; peerOut[decode_stereo]=peer_dec_stereo.wav
input[decode_stereo]=$stereoBlocksFile
readonly Programs=(encode_mono encode_stereo decode_mono decode_stereo)

# The extra timings of our programs: "table label|result name|setting exported".
variants=()
for kernel in $kernels; do variants+=("$kernel|$kernel|ADPCM_KERNEL=$kernel"); done
for count in $workers; do
  variants+=("$count thread$( ((count == 1)) || echo s)|w$count|ADPCM_WORKERS=$count")
done

# The same jobs through the library (bench/library_call): its file call, and its block call on
# the whole file read into memory: "table label|result name|call".
libraryRows=("library file call|libfile|file" "library block call|libblock|block")

for program in "${Programs[@]}"; do
  echo; echo "== $program"
  Hyperfine "$program" \
    floor floor.out "$(floorCommand "${input[$program]}" "$(outputSize "$program" "${input[$program]}")")" \
    peer "${peerOut[$program]}" "${peer[$program]}" \
    ours "${oursOut[$program]}" "${ours[$program]}"
  for variant in "${variants[@]}"; do
    IFS='|' read -r _ name setting <<<"$variant"
    (export "$setting" && Hyperfine "$program.$name" ours "${oursOut[$program]}" "${ours[$program]}")
  done
  for row in "${libraryRows[@]}"; do
    IFS='|' read -r _ name call <<<"$row"
    Hyperfine "$program.$name" ours library.out \
      "$buildDir/bench/library_call $call $program ${input[$program]} library.out"
    # The same bytes as the program's, or the time means nothing (the block call's decoded WAVE
    # has a header of zeros).
    skip=0
    [[ $call == block && $program == decode_* ]] && skip=46
    cmp -s -i "$skip" library.out "${oursOut[$program]}" ||
      { echo "compare.sh: the library's $call call made other bytes than $program" >&2; exit 1; }
  done
done
echo; echo "== start-up"
Hyperfine startup true floor.out true encode_mono_usage floor.out "$buildDir/programs/encode_mono"

# Each run must have done the whole job, or its time means nothing.
stereoBlocks=$((($(stat -c %s "$stereo") - 44 + 255) / 256))
[[ $(stat -c %s stereo.ims) -eq $((stereoBlocks * 2 * BlockBytes)) ]] ||
  { echo "compare.sh: encode_stereo wrote $(stat -c %s stereo.ims) bytes" >&2; exit 1; }
[[ $(stat -c %s mono.dec.wav) -eq $((46 + expectedBlocks * 128)) ]] ||
  { echo "compare.sh: decode_mono wrote $(stat -c %s mono.dec.wav) bytes" >&2; exit 1; }
[[ $(stat -c %s stereo.dec.wav) -eq $((46 + stereoBlocks * 256)) ]] ||
  { echo "compare.sh: decode_stereo wrote $(stat -c %s stereo.dec.wav) bytes" >&2; exit 1; }
for out in peer_mono.wav peer_stereo.wav peer_dec.wav peer_dec_stereo.wav; do
  [[ -s $out ]] || { echo "compare.sh: the peer wrote no $out" >&2; exit 1; }
done

# --- Table and chart -------------------------------------------------------------------------
median() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .median' "$resultsDir/$1.json"; }
# Processor time (user + system, means) is reported beside the wall time: on a loaded machine
# it is the steadier of the two, though it misses the time a process waits for the disk.
cpu() { jq -r --arg n "$2" '.results[] | select(.command == $n) | .user + .system' "$resultsDir/$1.json"; }
declare -A peerName=([encode_mono]=sndfile-convert [encode_stereo]=ffmpeg [decode_mono]=sox
  [decode_stereo]=sox)
# program, peer, ours, peer, floor (wall medians), ours, peer (cpu): one line per program and
# per variant.
{
  for program in "${Programs[@]}"; do
    for variant in "||" "${variants[@]}" "${libraryRows[@]}"; do
      IFS='|' read -r label name _ <<<"$variant"
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$program${label:+[$label]}" "${peerName[$program]}" \
        "$(median "$program${name:+.$name}" ours)" "$(median "$program" peer)" \
        "$(median "$program" floor)" "$(cpu "$program${name:+.$name}" ours)" "$(cpu "$program" peer)"
    done
  done
} >"$resultsDir/medians.tsv"

awk -F'\t' -v minutes="$minutes" -v t="$(median startup true)" -v u="$(median startup encode_mono_usage)" '
  BEGIN {
    printf "%d min of audio; wall-time medians in seconds; ratio = ours / peer (below 1: ours is faster)\n\n", minutes
    printf "| %-34s | %-15s | %10s | %10s | %7s | %10s | %12s | %9s |\n", "program", "peer",
           "ours (s)", "peer (s)", "ratio", "I/O floor", "ours / floor", "cpu ratio"
    printf "|:%s|:%s|%s:|%s:|%s:|%s:|%s:|%s:|\n", "-----------------------------------", "----------------",
           "-----------", "-----------", "--------", "-----------", "-------------", "----------"
  }
  {
    printf "| %-34s | %-15s | %10.4f | %10.4f | %7.3f | %10.4f | %12.2f | %9.3f |\n", $1, $2, $3, $4,
           $3 / $4, $5, $3 / $5, $6 / $7
  }
  END { printf "\nstart-up: true %.4f s; encode_mono printing its usage %.4f s\n", t, u }
' "$resultsDir/medians.tsv" | tee "$resultsDir/table.md"

if [[ -n $svg ]]; then
  mkdir -p "$(dirname "$svg")"
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  gnuplot -e "datafile='$resultsDir/medians.tsv'; outfile='$svg'; minutes=$minutes; cpu='${cpu//\'/}'" \
    "$BenchDir/plot_ratios.gnuplot"
  echo "chart: $svg"
fi
[[ $resultsDir == "$work"/* ]] || echo "results: $resultsDir"
