#!/usr/bin/env bash
# Builds the four programs (Release, no tests), generates a mono and a stereo test signal and
# converts them: both encoders over every WAVE file, then the decoders over the block files.
# When GNU parallel is installed, it also converts a small batch with one run per file.
# Installs only what the build needs (cmake, ninja-build, g++) and only when it is missing.
set -Eeuo pipefail
trap 'echo "demo.sh: FAILED at line $LINENO: $BASH_COMMAND (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
start=$SECONDS
TIMEFORMAT='  (%Rs)'

# The build needs a C++20 compiler, CMake and Ninja; nothing of the test chain.
missing=()
command -v cmake >/dev/null || missing+=(cmake)
command -v ninja >/dev/null || missing+=(ninja-build)
command -v g++ >/dev/null || command -v c++ >/dev/null || missing+=(g++)
if ((${#missing[@]})); then
  echo "== installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

echo "== building the programs (build/demo)"
time {
  cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DADPCM_BLOCK_BENCH=OFF
  cmake --build build/demo -j "$(nproc)" \
    --target encode_mono encode_stereo decode_mono decode_stereo adpcm-make-test-signal
}
bin=$PWD/build/demo
PATH=$bin/programs:$bin/examples:$PATH

demo=$(mktemp -d)
cd "$demo"
echo
echo "== in $demo"
# Ten seconds each; the stereo sweep is refused by encode_mono and the mono one by
# encode_stereo, each with its reason.
adpcm-make-test-signal sweep_mono.wav 1 441000 sweep
adpcm-make-test-signal sweep_stereo.wav 2 441000 sweep
for command in 'encode_mono "*.wav"' 'encode_stereo "*.wav"' 'decode_mono "*.ima"' \
    'decode_stereo "*.ims"'; do
  echo "\$ $command"
  time eval "$command"
done
echo
ls -l

echo
if command -v parallel >/dev/null; then
  echo "== GNU parallel: one run per file, on every core"
  mkdir batch
  cd batch
  for i in 1 2 3 4; do adpcm-make-test-signal "take$i.wav" 1 220500 noise; done
  echo "\$ ADPCM_WORKERS=1 parallel --will-cite encode_mono ::: *.wav"
  time ADPCM_WORKERS=1 parallel --will-cite encode_mono ::: *.wav
  ls -l
  cd ..
else
  echo "== GNU parallel is not installed; the batch over several cores is skipped (see README.md)"
fi

echo
echo "demo done in $((SECONDS - start)) s; files left in $demo"
