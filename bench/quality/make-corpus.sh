#!/usr/bin/env bash
# Makes the corpus the quality levels are measured on: 27 excerpts of 25 s, 16-bit PCM WAVE at
# 44100 Hz, 13 mono and 14 stereo, written to OUT_DIR only (the audio stays out of the tree).
#
# Usage: bench/quality/make-corpus.sh OUT_DIR
#
# The material comes from Debian packages, never from this tree's own code, so the measure cannot
# be tuned to signals the encoder's authors made: the OGG soundtracks of the packaged game
# wesnoth-music (loud and, turned down 30 dB, quiet), espeak-ng speech (one voice, and two voices
# as a stereo pair), and sox's generators: tones, sweeps, plucked strings, white and pink noise,
# and the hardest input for an ADPCM step size, speech under hard-clipped full-scale square
# waves, whose edges jump from one rail to the other.
#
# Deterministic: the excerpts are cut at fixed offsets, ffmpeg decodes with bit-exact flags,
# espeak-ng has no random element, and every sox call runs with -R (a fixed seed for its noise
# and pluck generators) and -D (no dither).
#
# Missing tools are installed with apt-get when run as root; otherwise the script names the
# package to install and stops.
set -euo pipefail

readonly OutDir=${1:?usage: make-corpus.sh OUT_DIR}
readonly Seconds=25
readonly Rate=44100

# tool -> Debian package
declare -A Packages=([sox]=sox [ffmpeg]=ffmpeg [espeak-ng]=espeak-ng)
need_package() {
  local package=$1
  if [[ $(id -u) -eq 0 ]]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" >&2
  else
    echo "make-corpus.sh: install the Debian package $package (apt-get install $package)" >&2
    exit 2
  fi
}
for tool in "${!Packages[@]}"; do
  command -v "$tool" >/dev/null || need_package "${Packages[$tool]}"
done
# sox reads OGG through its vorbis format library, which a minimal sox install lacks; ffmpeg
# decodes the soundtracks, so sox only ever reads WAVE here.
# Empty (not a failure) where the game's data is not installed yet: find fails on a missing
# folder, which pipefail would otherwise turn into the script's silent end.
music_dir() {
  { find /usr/share/games/wesnoth -type d -path '*/core/music' 2>/dev/null || true; } |
    sort | tail -n 1
}
MusicDir=$(music_dir)
if [[ -z $MusicDir ]]; then
  need_package wesnoth-music
  MusicDir=$(music_dir)
fi
[[ -n $MusicDir ]] || { echo "make-corpus.sh: no wesnoth music found after install" >&2; exit 2; }

Sox=(sox -R -D -V1)
mkdir -p "$OutDir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# finish IN OUT CHANNELS [EFFECTS...]: the corpus form, exactly Seconds long (padded with
# silence when IN is shorter).
finish() {
  local in=$1 out=$2 channels=$3
  shift 3
  "${Sox[@]}" "$in" -r "$Rate" -b 16 -e signed-integer -c "$channels" "$work/finish.wav" "$@" \
    pad 0 "$Seconds" trim 0 "$Seconds"
  mv "$work/finish.wav" "$OutDir/$out"
}

# music TRACK OFFSET OUT CHANNELS [EFFECTS...]: Seconds of a soundtrack from OFFSET seconds on.
music() {
  local track=$1 offset=$2 out=$3 channels=$4
  shift 4
  ffmpeg -v error -nostdin -y -ss "$offset" -t "$Seconds" -i "$MusicDir/$track.ogg" \
    -fflags +bitexact -flags:a +bitexact -ar "$Rate" -ac 2 -c:a pcm_s16le "$work/music.wav"
  finish "$work/music.wav" "$out" "$channels" "$@"
}

# Loud music, stereo and mono (the mono ones a downmix, as a mono recording of a band would be).
music battle 60 music-battle-stereo.wav 2
music frantic 30 music-frantic-stereo.wav 2
music wanderer 45 music-wanderer-stereo.wav 2
music elvish-theme 20 music-elvish-theme-stereo.wav 2
music knalgan_theme 90 music-knalgan-stereo.wav 2
music suspense 40 music-suspense-stereo.wav 2
music underground 30 music-underground-stereo-normalized.wav 2 gain -n -0.1
music love_theme 30 music-love-theme-mono.wav 1
music northerners 50 music-northerners-mono.wav 1
music the_deep_path 25 music-deep-path-mono.wav 1
music heroes_rite 70 music-heroes-rite-mono.wav 1
# Quiet: the same kind of material 30 dB down, where the step sizes stay small.
music battle 60 music-battle-quiet-stereo.wav 2 gain -30
music sad 15 music-sad-quiet-mono.wav 1 gain -30

# Speech: espeak-ng at its own rate, resampled.
readonly Text="The quick brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.
How vexingly quick daft zebras jump! Sphinx of black quartz, judge my vow. The five boxing wizards
jump quickly. Bright vixens jump; dozy fowl quack. Amazingly few discotheques provide jukeboxes.
Jackdaws love my big sphinx of quartz. We promptly judged antique ivory buckles for the next prize."
espeak-ng -v en -s 150 -w "$work/voice-a.wav" "$Text"
espeak-ng -v en-us+f3 -s 165 -p 60 -w "$work/voice-b.wav" "$Text"
finish "$work/voice-a.wav" speech-mono.wav 1
"${Sox[@]}" "$work/voice-a.wav" -r "$Rate" "$work/voice-a44.wav"
"${Sox[@]}" "$work/voice-b.wav" -r "$Rate" "$work/voice-b44.wav"
# Two voices, one per side, the second starting 1.5 s later so they overlap.
"${Sox[@]}" "$work/voice-b44.wav" "$work/voice-b-late.wav" pad 1.5
"${Sox[@]}" -M "$work/voice-a44.wav" "$work/voice-b-late.wav" "$work/dialogue.wav"
finish "$work/dialogue.wav" speech-two-voices-stereo.wav 2

# Tones and sweeps.
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -t wav - synth "$Seconds" sine 440 gain -1) \
  tone-440-mono.wav 1
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -t wav - synth "$Seconds" sine 261.63 sine 329.63 sine 392 \
  remix 1,2,3 gain -n -3) chord-mono.wav 1
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -c 2 -t wav - synth "$Seconds" sine 50 sine 51 gain -0.5) \
  bass-50hz-stereo.wav 2
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -t wav - synth "$Seconds" sine 1000 gain -60) \
  tone-quiet-60db-mono.wav 1
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -t wav - synth "$Seconds" sine 20/20000 gain -1) \
  sweep-mono.wav 1
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -c 2 -t wav - synth "$Seconds" sine 20/20000 sine 20000/20 \
  gain -3) sweep-stereo.wav 2

# Plucked strings: a short phrase repeated, a different one on each side in stereo.
pluck_phrase() {
  local out=$1
  shift
  local notes=()
  for note in "$@"; do
    "${Sox[@]}" -n -r "$Rate" -b 16 "$work/note-$note.wav" synth 0.6 pluck "$note" fade 0 0.6 0.1
    notes+=("$work/note-$note.wav")
  done
  "${Sox[@]}" "${notes[@]}" "$out" repeat 12
}
pluck_phrase "$work/plucks-a.wav" C3 E3 G3 C4 G3 E3
pluck_phrase "$work/plucks-b.wav" A2 D3 F3 A3 C4 F3 D3
finish "$work/plucks-a.wav" plucks-mono.wav 1
"${Sox[@]}" -M "$work/plucks-a.wav" "$work/plucks-b.wav" "$work/plucks-stereo.wav"
finish "$work/plucks-stereo.wav" plucks-stereo.wav 2

# Noise.
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -t wav - synth "$Seconds" whitenoise gain -6) \
  noise-white-mono.wav 1
finish <("${Sox[@]}" -n -r "$Rate" -b 16 -c 2 -t wav - synth "$Seconds" pinknoise gain -3) \
  noise-pink-stereo.wav 2

# The hard files: speech summed, unscaled, with full-scale square waves, hard-clipped at the
# rails. -v 1 on each input keeps sox -m from halving them; the sum clips.
"${Sox[@]}" -n -r "$Rate" -b 16 -c 1 "$work/square.wav" synth "$Seconds" square 220
"${Sox[@]}" -n -r "$Rate" -b 16 -c 2 "$work/square2.wav" synth "$Seconds" square 220 square 331
"${Sox[@]}" "$work/voice-a44.wav" "$work/voice-a-long.wav" pad 0 "$Seconds" trim 0 "$Seconds"
"${Sox[@]}" "$work/dialogue.wav" "$work/dialogue-long.wav" pad 0 "$Seconds" trim 0 "$Seconds"
"${Sox[@]}" -m -v 1 "$work/voice-a-long.wav" -v 1 "$work/square.wav" "$work/hard.wav" 2>/dev/null
finish "$work/hard.wav" hard-speech-square-mono.wav 1
"${Sox[@]}" -m -v 1 "$work/dialogue-long.wav" -v 1 "$work/square2.wav" "$work/hard2.wav" 2>/dev/null
finish "$work/hard2.wav" hard-speech-square-stereo.wav 2

ls "$OutDir"/*.wav | wc -l | xargs echo "make-corpus.sh: files in $OutDir:"
