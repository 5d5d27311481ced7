#!/bin/sh
# Every install rule must name its component (runtime, development, tools or python): a file
# installed without one lands in CPack's "Unspecified" component, which no package takes, so it would be
# missing from the packages without a word. Installs that component alone and expects nothing.
#
# Usage: every-file-packaged.sh CMAKE BUILD_DIR SCRATCH_DIR
set -eu
cmake=$1 build=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
"$cmake" --install "$build" --component Unspecified --prefix "$scratch/prefix" >/dev/null
stray=$(find "$scratch" -mindepth 1 ! -type d)
if [ -n "$stray" ]; then
  echo "installed by a rule without a component, so in no package:" >&2
  printf '%s\n' "$stray" >&2
  exit 1
fi
echo "every installed file belongs to a package"
