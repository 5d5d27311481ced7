#!/bin/sh
# adpcm-block works from a fresh install: the tools component installed into an empty prefix
# holds the command and its manual page, and the installed command prints its usage.
#
# Usage: command-installed.sh CMAKE BUILD_DIR SCRATCH_DIR
set -eu
cmake=$1 build=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
"$cmake" --install "$build" --component tools --prefix "$scratch/prefix" >/dev/null
page=$(find "$scratch/prefix" -name 'adpcm-block.1*' | head -n 1)
[ -n "$page" ] || { echo "no manual page adpcm-block.1 in the install" >&2; exit 1; }
usage=$("$scratch/prefix/bin/adpcm-block" --help)
case "$usage" in
  "usage: adpcm-block COMMAND"*) ;;
  *) echo "the installed adpcm-block --help printed: $usage" >&2; exit 1 ;;
esac
rm -rf "$scratch"
echo "adpcm-block runs from a fresh install"
