#!/bin/sh
# Holds a build for another platform to the x86-64 Linux build, byte for byte: the four programs of
# both builds convert the same inputs, on every kernel path and on one and two workers, and every
# output must be the same file. The inputs are made by the reference build's own test tools: a
# sweep, a square wave and noise (clipping, sudden steps), lengths that end inside a piece, and
# input built so that no guessed step index is ever right (the batch encoders' worst case).
#
# Usage: same-outputs.sh REFERENCE_BUILD OTHER_BUILD EXE_SUFFIX "KERNELS" [EMULATOR...]
#   REFERENCE_BUILD  an x86-64 Linux build folder (its programs/ and examples/ are run natively)
#   OTHER_BUILD      the build to check; its programs run through EMULATOR (wine, qemu-aarch64 ...)
#   EXE_SUFFIX       ".exe" for Windows, "" elsewhere
#   KERNELS          the ADPCM_KERNEL values to force on the other build, e.g. "scalar avx2 avx512"
set -eu

[ $# -ge 4 ] || { echo "usage: same-outputs.sh REFERENCE_BUILD OTHER_BUILD EXE_SUFFIX KERNELS [EMULATOR...]" >&2; exit 2; }
reference=$(cd "$1" && pwd)
other=$(cd "$2" && pwd)
suffix=$3
kernels=$4
shift 4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/inputs"

signal=$reference/examples/adpcm-make-test-signal
"$signal" "$work/inputs/sweep.wav" 1 300001 sweep
"$signal" "$work/inputs/square.wav" 1 140033 square
"$signal" "$work/inputs/noise.wav" 1 99999 noise
"$signal" "$work/inputs/sweep2.wav" 2 300001 sweep
"$signal" "$work/inputs/noise2.wav" 2 140033 noise
if [ -x "$reference/bench/nonconverging_wave" ]; then
  "$reference/bench/nonconverging_wave" "$work/inputs/hard.wav" 1 1
  "$reference/bench/nonconverging_wave" "$work/inputs/hard2.wav" 2 1
fi

# convert FOLDER RUNNER...: every program on the inputs, in FOLDER (the programs write their
# outputs into the current folder).
convert() {
  folder=$1
  shift
  mkdir -p "$folder"
  cp "$work"/inputs/*.wav "$folder"/
  (
    cd "$folder"
    for name in *.wav; do
      case $name in
        *2.wav) "$@" encode_stereo "$name" >/dev/null ;;
        *) "$@" encode_mono "$name" >/dev/null ;;
      esac
    done
    for name in *.ima; do "$@" decode_mono "$name" >/dev/null; done
    for name in *.ims; do "$@" decode_stereo "$name" >/dev/null; done
  )
}

run_reference() {
  program=$1
  shift
  "$reference/programs/$program" "$@"
}
run_other() {
  program=$1
  shift
  if [ -n "${emulator_words:-}" ]; then
    # shellcheck disable=SC2086
    $emulator_words "$other/programs/$program$suffix" "$@"
  else
    "$other/programs/$program$suffix" "$@"
  fi
}
emulator_words="$*"

ADPCM_KERNEL=scalar ADPCM_WORKERS=1 convert "$work/reference" run_reference
count=$(ls "$work/reference" | wc -l)
[ "$count" -ge 15 ] || { echo "the reference build made only $count files" >&2; exit 1; }

status=0
for kernel in $kernels; do
  for workers in 1 2; do
    folder=$work/$kernel-$workers
    ADPCM_KERNEL=$kernel ADPCM_WORKERS=$workers convert "$folder" run_other
    differing=0
    for file in "$work"/reference/*; do
      name=$(basename "$file")
      if ! cmp -s "$file" "$folder/$name"; then
        echo "differs or missing: $name (ADPCM_KERNEL=$kernel ADPCM_WORKERS=$workers)" >&2
        differing=1
      fi
    done
    if [ "$differing" = 0 ]; then
      echo "same outputs: ADPCM_KERNEL=$kernel ADPCM_WORKERS=$workers ($count files)"
    else
      status=1
    fi
  done
done
exit $status
