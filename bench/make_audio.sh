#!/usr/bin/env bash
# Makes the audio the whole-program comparison runs on: OUT_DIR/mono.wav and OUT_DIR/stereo.wav,
# 16-bit 44100 Hz PCM WAVE (format tag 1), MINUTES long (default 10).
#
# Usage: bench/make_audio.sh OUT_DIR [MINUTES]
#
# Sweeps and pure tones let an encoder's step index settle into a pattern a branch predictor
# learns, so the timings would flatter it. The material here is what the programs meet in use:
# speech with a room-noise floor, plucked and sustained chords with envelopes, digital silence,
# near-silence, white noise and passages driven into full-scale clipping. One cycle of roughly
# two minutes is built from those parts and repeated up to the length; a cycle that long keeps
# any repetition far beyond what a predictor remembers.
#
# The result is deterministic: espeak-ng has no random element, and every sox call runs with
# -R (fixed seed for its noise generators) and -D (no dither, which would add random bits).
# Since -R gives every noise call the same seed, the noise parts differ by colour, level and
# the offset they are cut from, so no two noise passages are the same samples.
#
# The files are remade only when the length, this script or the tool versions change (a stamp
# file records them), so a cache directory can be passed as OUT_DIR.
set -euo pipefail

readonly OutDir=${1:?usage: make_audio.sh OUT_DIR [MINUTES]}
readonly Minutes=${2:-10}
[[ $Minutes =~ ^[0-9]+$ && $Minutes -ge 1 ]] || { echo "MINUTES must be a whole number >= 1" >&2; exit 2; }
readonly Seconds=$((Minutes * 60))

for tool in sox soxi espeak-ng sha256sum; do
  command -v "$tool" >/dev/null || { echo "make_audio.sh needs $tool" >&2; exit 2; }
done

mkdir -p "$OutDir"
stamp="minutes=$Minutes script=$(sha256sum <"${BASH_SOURCE[0]}" | cut -c1-16)"
stamp+=" $(sox --version 2>&1 | tr -s ' ' | cut -d' ' -f2-) $(espeak-ng --version | cut -d' ' -f1-4)"
if [[ -f $OutDir/mono.wav && -f $OutDir/stereo.wav && -f $OutDir/stamp &&
      $(cat "$OutDir/stamp") == "$stamp" ]]; then
  exit 0
fi

parts=$(mktemp -d "$OutDir/parts.XXXXXX")
trap 'rm -rf "$parts"' EXIT

# Quiet except for errors: clipping warnings are expected in the clipped parts.
Sox() { sox -V1 -R -D "$@"; }
readonly Pcm=(-r 44100 -b 16 -e signed-integer)

Duration() { soxi -D "$1"; }

# A room-noise floor of the given length: pink noise peaking at LEVEL dBFS, cut from OFFSET s in.
Floor() {  # out seconds level offset
  Sox -n "${Pcm[@]}" -c 1 "$1" synth "$(awk -v d="$2" -v o="$4" 'BEGIN{print d+o}')" pinknoise \
    trim "$4" gain -n "$3"
}

# Adds a floor under a part: -v 1 on both inputs, since sox -m would otherwise halve each.
WithFloor() {  # out in level offset
  Floor "$parts/floor.wav" "$(Duration "$2")" "$3" "$4"
  Sox -m -v 1 "$2" -v 1 "$parts/floor.wav" "$1"
}

# espeak-ng speaks at 22050 Hz; a high-quality resampler lifts it to 44100 Hz, a short room
# reverb and a high-pass make it sound recorded rather than synthetic, and the peak goes to
# PEAK dBFS before a floor at -60 dBFS goes under it.
Speech() {  # out voice words-per-minute pitch peak text
  espeak-ng -v "$2" -s "$3" -p "$4" -w "$parts/speech22.wav" "$6"
  Sox "$parts/speech22.wav" "${Pcm[@]}" "$parts/speech44.wav" \
    rate -v 44100 highpass 70 reverb 25 50 60 gain -n "$5"
  WithFloor "$1" "$parts/speech44.wav" -60 0.7
}

# One chord: one channel per voice mixed down, a short attack and a release over the chord's
# last part. VOICE is sine, triangle, pluck, ...; each NOTE is in semitones from A440.
Chord() {  # out seconds voice peak note...
  local out=$1 seconds=$2 voice=$3 peak=$4
  shift 4
  local notes=()
  for note in "$@"; do notes+=("$voice" "%$note"); done
  Sox -c "$#" -r 44100 -n "${Pcm[@]}" -c 1 "$out" synth "$seconds" "${notes[@]}" remix - \
    fade q 0.02 "$seconds" "$(awk -v d="$seconds" 'BEGIN{print d*0.4}')" gain -n "$peak"
}

# A progression: chords of the given voice, one per argument ("0,4,7" style note lists).
Progression() {  # out seconds-per-chord voice peak effects chord...
  local out=$1 seconds=$2 voice=$3 peak=$4 effects=$5
  shift 5
  local files=() i=0
  for chord in "$@"; do
    IFS=, read -r -a notes <<<"$chord"
    Chord "$parts/chord$i.wav" "$seconds" "$voice" "$peak" "${notes[@]}"
    files+=("$parts/chord$i.wav")
    i=$((i + 1))
  done
  # shellcheck disable=SC2086  # effects is a word list on purpose
  Sox "${files[@]}" "$parts/progression.wav" $effects
  WithFloor "$out" "$parts/progression.wav" -54 1.3
}

# A melody of short plucked notes over a sustained sine bass.
Melody() {  # out bass-note note...
  local out=$1 bass=$2
  shift 2
  local files=() i=0
  for note in "$@"; do
    Chord "$parts/note$i.wav" 0.22 pluck -4 "$note"
    files+=("$parts/note$i.wav")
    i=$((i + 1))
  done
  Sox "${files[@]}" "$parts/melody.wav"
  Chord "$parts/bass.wav" "$(Duration "$parts/melody.wav")" sine -14 "$bass" "$((bass + 12))"
  Sox -m -v 1 "$parts/melody.wav" -v 1 "$parts/bass.wav" "$parts/tune.wav"
  WithFloor "$out" "$parts/tune.wav" -52 2.1
}

Silence() {  # out seconds
  Sox -n "${Pcm[@]}" -c 1 "$1" trim 0 "$2"
}

Noise() {  # out seconds colour peak offset
  Sox -n "${Pcm[@]}" -c 1 "$1" synth "$(awk -v d="$2" -v o="$5" 'BEGIN{print d+o}')" "$3" \
    trim "$5" gain -n "$4"
}

# Loud material pushed GAIN dB past full scale: long runs pinned at +-32767 with steep edges.
Clipped() {  # out seconds gain note...
  local out=$1 seconds=$2 gain=$3
  shift 3
  Chord "$parts/loud.wav" "$seconds" sawtooth 0 "$@"
  Sox "$parts/loud.wav" "$out" tremolo 3 40 gain "$gain"
}

readonly TextWeather="Good evening. Here is the forecast for the coming days. A band of rain moves in \
from the west tonight, reaching the coast before midnight, with gusts of up to sixty kilometres an \
hour on the hills. Tomorrow starts grey and damp, but the afternoon brings bright spells and a few \
scattered showers. Temperatures stay close to twelve degrees, a little below what we expect for the \
time of year."
readonly TextKitchen="Take two hundred grams of flour, a pinch of salt and three eggs. Whisk the eggs \
with half a litre of milk until the mixture is smooth, then pour it slowly onto the flour, stirring all \
the time so that no lumps form. Leave the batter to rest for thirty minutes. Heat a little butter in a \
wide pan and pour in just enough batter to cover the bottom."
readonly TextStation="Attention please. The train now arriving at platform four is the delayed service \
to the airport, calling at all stations. Passengers for the harbour should change at the next stop. \
Please stand clear of the doors and mind the gap between the train and the platform edge. We apologise \
for the delay, which was caused by a signal fault earlier this afternoon."
readonly TextGerman="Guten Morgen und herzlich willkommen. Heute sprechen wir über den Garten im \
Frühling. Die ersten Tulpen blühen schon, und die Obstbäume sollten jetzt geschnitten werden, bevor \
die Knospen aufgehen. Vergessen Sie nicht, den Rasen zum ersten Mal zu mähen, sobald er trocken ist."
readonly TextStory="The lighthouse keeper climbed the narrow stairs every night at dusk, one hundred \
and twelve steps, counting them under his breath. He trimmed the wick, wound the clockwork that turned \
the great lens, and wrote the weather in his book: wind from the north east, sea moderate, visibility \
good. Nobody had read the book in years, but he wrote it all the same."

# Cycle A carries the mono file and the stereo file's left side; cycle B, the right side, has
# the same kinds of material in another order, spoken by other voices.
p=$parts
Speech "$p/a1.wav" en-gb-x-rp 150 50 -3 "$TextWeather"
Silence "$p/a2.wav" 1.5
Progression "$p/a3.wav" 2.4 pluck -4 "" -15,-11,-8,-3 -12,-8,-5,0 -19,-15,-12,-7 -17,-13,-10,-5
Speech "$p/a4.wav" en-us+f3 175 65 -2 "$TextKitchen"
Noise "$p/a5.wav" 3 whitenoise -6 0
Clipped "$p/a6.wav" 3.5 14 -33 -21 -14
Silence "$p/a7.wav" 1
Progression "$p/a8.wav" 3 sine -8 "tremolo 5 30" -7,-2,2 -11,-7,-2 -9,-5,0 -12,-8,-5
Speech "$p/a9.wav" de 140 45 -4 "$TextGerman"
Noise "$p/a10.wav" 2 brownnoise -70 0.4
Speech "$p/a11.wav" en-gb-scotland+m3 190 40 -3 "$TextStation"
Melody "$p/a12.wav" -21 3 7 10 15 10 7 3 5 8 12 17 12 8 5 -2 2 5 10 5 2 -2 0 3 7 12 7 3 0 3 7 10 15
Speech "$p/a13.wav" en-us 160 55 -1 "$TextStory"
Noise "$p/a14.wav" 2.5 pinknoise -3 0.9

Speech "$p/b1.wav" en-us+m2 165 45 -2 "$TextStation"
Progression "$p/b2.wav" 2 triangle -6 "" -24,-12,-8,-5 -22,-10,-7,-3 -20,-8,-5,-1 -17,-5,-1,2
Noise "$p/b3.wav" 2 whitenoise -10 1.7
Speech "$p/b4.wav" en-gb+f2 145 70 -3 "$TextStory"
Silence "$p/b5.wav" 2
Clipped "$p/b6.wav" 2.5 18 -28 -16 -9 -4
Speech "$p/b7.wav" en-gb-x-rp+m1 170 35 -2 "$TextKitchen"
Melody "$p/b8.wav" -16 8 12 15 20 15 12 8 10 13 17 22 17 13 10 3 7 10 15 10 7 3 5 8 12 17 12
Noise "$p/b9.wav" 3 brownnoise -64 2.6
Speech "$p/b10.wav" en-us+f4 185 60 -4 "$TextWeather"
Progression "$p/b11.wav" 2.8 sine -5 "tremolo 6.5 25" -3,1,4 -8,-4,-1,3 -5,-1,2 -10,-6,-3,0
Noise "$p/b12.wav" 2 pinknoise -4 3.3

mapfile -t cycleA < <(printf '%s\n' "$p"/a{1..14}.wav)
mapfile -t cycleB < <(printf '%s\n' "$p"/b{1..12}.wav)
Sox "${cycleA[@]}" "$p/cycleA.wav"
Sox "${cycleB[@]}" "$p/cycleB.wav"

# Repeats a cycle up to the length and cuts it there exactly.
Fill() {  # out cycle
  local repeats
  repeats=$(awk -v s="$Seconds" -v c="$(Duration "$2")" 'BEGIN{n=int(s/c); print (n*c<s)?n:n-1}')
  Sox "$2" "$1" repeat "$repeats" trim 0 "$Seconds"
}
Fill "$p/left.wav" "$p/cycleA.wav"
Fill "$p/right.wav" "$p/cycleB.wav"

# The channels share a little of each other, as a mix of real sources would.
Sox "$p/left.wav" "$p/mono.wav"
Sox -M "$p/left.wav" "$p/right.wav" "$p/stereo.wav" remix 1v0.8,2v0.2 1v0.2,2v0.8
mv "$p/mono.wav" "$p/stereo.wav" "$OutDir/"
printf '%s\n' "$stamp" >"$OutDir/stamp"
