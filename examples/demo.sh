#!/usr/bin/env bash
# Builds the suite, generates a mono and a stereo test signal, and converts them: both
# encoders over every WAVE file, then the decoder over the mono block files.
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_TESTS=OFF -DSUITE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" >/dev/null
bin=$PWD/build/release

demo=$(mktemp -d)
cd "$demo"
"$bin/examples/make_test_signal" sweep_mono.wav 1 441000 sweep
"$bin/examples/make_test_signal" sweep_stereo.wav 2 441000 sweep
echo "\$ encode_mono \"*.wav\""
"$bin/tools/encode_mono" "*.wav"
echo "\$ encode_stereo \"*.wav\""
"$bin/tools/encode_stereo" "*.wav"
echo "\$ decode_mono \"*.ima\""
"$bin/tools/decode_mono" "*.ima"
echo
ls -l "$demo"
echo "(files left in $demo)"
