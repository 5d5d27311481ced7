#!/bin/sh
# packaging/check-msvc-lib.sh must pass the build's adpcm-block.lib and reject import libraries
# that do not stand for the DLL, each made here from the build's .def with one fault:
#   missing     one call of the DLL left out
#   extra       a call that the DLL does not export
#   other-dll   the right calls, from a DLL of another name
#   long-form   MinGW's dlltool's long import objects instead of short import members
# Exit status 77 (skipped) where a tool is missing, unless CI is set.
#
# Usage: msvc-lib-cases.sh CHECK DLLTOOL DEF LIB DLL SCRATCH
set -eu
check=$1 dlltool=$2 def=$3 lib=$4 dll=$5 scratch=$6
rm -rf "$scratch" && mkdir -p "$scratch"
status=0
sh "$check" "$lib" "$dll" || status=$?
[ "$status" -eq 77 ] && exit 77
[ "$status" -eq 0 ] || { echo "the build's $(basename "$lib") was rejected" >&2; exit 1; }

failures=0
for case in missing extra other-dll long-form; do
  maker=$dlltool
  case $case in
    missing) grep -v '^  adpcm_block_decode_file$' "$def" >"$scratch/$case.def" ;;
    extra) { cat "$def"; echo "  adpcm_block_not_a_call"; } >"$scratch/$case.def" ;;
    other-dll) sed 's/^LIBRARY .*/LIBRARY adpcm-block-other.dll/' "$def" >"$scratch/$case.def" ;;
    long-form)
      cp "$def" "$scratch/$case.def"
      maker=x86_64-w64-mingw32-dlltool
      if ! command -v "$maker" >/dev/null; then
        echo "$maker is missing" >&2
        [ -n "${CI:-}" ] && exit 1
        exit 77
      fi
      ;;
  esac
  cmp -s "$def" "$scratch/$case.def" && [ "$case" != long-form ] &&
    { echo "$case: the .def was not changed" >&2; exit 1; }
  if [ "$maker" = "$dlltool" ]; then
    "$maker" -m i386:x86-64 -d "$scratch/$case.def" -l "$scratch/$case.lib"
  else
    "$maker" -d "$scratch/$case.def" -l "$scratch/$case.lib"
  fi
  status=0
  sh "$check" "$scratch/$case.lib" "$dll" >"$scratch/$case.log" 2>&1 || status=$?
  if [ "$status" -ne 1 ]; then
    echo "$case: check-msvc-lib.sh ended with $status, not 1:" >&2
    cat "$scratch/$case.log" >&2
    failures=$((failures + 1))
  else
    echo "$case: rejected ($(grep -c . "$scratch/$case.log") complaints)"
  fi
done
[ "$failures" -eq 0 ]
