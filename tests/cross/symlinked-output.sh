#!/bin/sh
# A symbolic link at the output's name, seen by a program of another platform's build run under
# its emulator on this Linux host: the output replaces the link, and the file the link points to
# keeps its bytes. Under wine a Windows program cannot make a link itself, but the links this
# host makes are what the program meets in a folder shared with Linux, the case to prove.
#
# Usage: symlinked-output.sh ENCODE_MONO SIGNAL_TOOL [EMULATOR...]
#   ENCODE_MONO  the other build's encode_mono
#   SIGNAL_TOOL  the other build's adpcm-make-test-signal, run through the emulator as well
set -eu
[ $# -ge 2 ] || { echo "usage: symlinked-output.sh ENCODE_MONO SIGNAL_TOOL [EMULATOR...]" >&2; exit 2; }
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
signal=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$@" "$signal" x.wav 1 2000 sweep >/dev/null
printf 'keep me' >precious.bin
ln -s precious.bin x.ima
"$@" "$program" x.wav >run.txt || { cat run.txt; echo "encode_mono failed" >&2; exit 1; }

status=0
[ -L x.ima ] && { echo "x.ima is still a link" >&2; status=1; }
[ -f x.ima ] || { echo "no output x.ima" >&2; status=1; }
# 2000 samples: 32 blocks of 36 bytes.
[ "$(wc -c <x.ima)" -eq 1152 ] || { echo "x.ima has $(wc -c <x.ima) bytes, not 1152" >&2; status=1; }
[ "$(cat precious.bin)" = "keep me" ] || { echo "the link's target was written" >&2; status=1; }
leftover=$(ls -A | grep -v -x -e x.wav -e x.ima -e precious.bin -e run.txt || true)
[ -z "$leftover" ] || { echo "left behind: $leftover" >&2; status=1; }
[ "$status" -eq 0 ] && echo "the link was replaced by the output; its target kept its bytes"
exit "$status"
