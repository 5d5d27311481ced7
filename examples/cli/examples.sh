#!/bin/sh
# The examples of adpcm-block(1) and of the README's section on the command, run as written, one
# after the other, in a fresh folder: tests/examples checks that every example line of both is a
# line of this script, and CI runs it with the built programs first on PATH. Needs sox.
#   sh examples/cli/examples.sh   (adpcm-block, adpcm-make-test-signal and encode_mono on PATH)
# Exit status: 0 every example ran, 1 one failed, 77 sox is missing (CI set: 1).
set -eu
if ! command -v sox >/dev/null 2>&1; then
  echo "examples.sh: sox is missing (apt-get install sox)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The manual page's examples.
adpcm-make-test-signal song.wav 2 88200 sweep
adpcm-block encode song.wav
adpcm-block encode -5 -j 2 -f song.wav
adpcm-block decode song.ims
adpcm-block info song.wav song.ims
adpcm-block compare song.wav song.ims
adpcm-block compare --json song.wav song.dec.wav
sox song.wav -t wav - | adpcm-block encode - -o song-piped.ims
adpcm-block decode -o - song.ims | sox -t wav - -n stat
sox song.wav -b 24 song24.wav
mkdir -p out
adpcm-block encode -d out song24.wav
adpcm-block decode -c 2 --rate 48000 -o slow.wav out/song24.ims

# The README's examples.
adpcm-block --help
adpcm-make-test-signal take.wav 1 22050 sweep
adpcm-block encode -9 take.wav                 # take.ima: the cleanest level
adpcm-block encode -0 -o take0.ima take.wav    # level 0: encode_mono's bytes
adpcm-block compare take.wav take.ima          # SNR, segmental SNR, peak error
adpcm-block compare take.wav take0.ima
sox take.wav -r 48000 -b 24 -t wav - | adpcm-block encode -q - -o fast.ima
adpcm-block info fast.ima

# Every output is there, and the piped encoding is the file's.
for file in song.ims song.dec.wav song-piped.ims out/song24.ims slow.wav take.ima take0.ima fast.ima; do
  [ -s "$file" ] || { echo "examples.sh: $file is missing" >&2; exit 1; }
done
adpcm-block encode -o song2.ims song.wav
cmp song2.ims song-piped.ims
if cmp -s take.ima take0.ima; then echo "examples.sh: level 9 gave level 0's bytes" >&2; exit 1; fi
encode_mono take.wav >/dev/null   # take.ima again, as the program writes it: level 0's bytes
cmp take.ima take0.ima
echo "examples.sh: every example ran"
