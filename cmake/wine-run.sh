#!/bin/sh
# Runs a Windows program of the cross build under wine: CMAKE_CROSSCOMPILING_EMULATOR of the
# windows-x64 build, so ctest and build-time steps start the .exe files through it.
#
# The wine prefix lives in the build folder (WINE_RUN_PREFIX, else build/<preset>/wine beside
# the program), so a build never touches the user's own ~/.wine and a fresh build starts clean.
# A fresh prefix costs seconds to set up, and each start of a program costs about 3 s while no
# wine server runs; a persistent server (`wineserver -p`) brings each start down to some 50 ms.
# It is started once, on the first run, and stays until `wineserver -k` with the same prefix.
#
# `wine-run.sh --prepare BUILD-FOLDER` only sets the prefix up and starts the server: the
# configure step does it once, so the first program run (a test listing at build time) does not
# pay the prefix's setting up. `wine-run.sh --stop BUILD-FOLDER` stops that folder's server.
set -eu
program=$1
shift
action=run
case $program in
  --prepare | --stop)
    action=${program#--}
    if [ "$action" = stop ] && [ ! -d "$1" ]; then exit 0; fi
    # wine takes only an absolute prefix.
    WINE_RUN_PREFIX=$(cd "$1" && pwd)/wine
    program=
    ;;
esac
if [ -z "${WINE_RUN_PREFIX:-}" ]; then
  # Look for the build folder: the nearest parent of the program with a CMakeCache.txt.
  folder=$(cd "$(dirname "$program")" && pwd)
  while [ "$folder" != / ] && [ ! -f "$folder/CMakeCache.txt" ]; do folder=$(dirname "$folder"); done
  [ "$folder" = / ] && folder=${TMPDIR:-/tmp}
  WINE_RUN_PREFIX=$folder/wine
fi
export WINEPREFIX=$WINE_RUN_PREFIX
export WINEDEBUG=-all
# No desktop integration, no Mono or Gecko download prompts: the prefix is for console programs.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"
wine=$(command -v wine64 || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || command -v wine)
wineserver=$(command -v wineserver64 || { [ -x /usr/lib/wine/wineserver64 ] && echo /usr/lib/wine/wineserver64; } || command -v wineserver)
if [ "$action" = stop ]; then
  [ -d "$WINEPREFIX" ] && "$wineserver" -k 2>/dev/null || true
  exit 0
fi
# The persistent server comes first, and every long-lived process of wine (the server, and the
# services that the prefix's set-up starts under it) gets /dev/null for its standard files: one
# started from a build step would otherwise hold that step's output pipe open, and the build tool
# would wait for its end for ever.
"$wineserver" -p </dev/null >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # Two tests starting together would both set up the prefix; a lock makes the second wait.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine" wineboot --init </dev/null >/dev/null 2>&1 9>&- || true
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ -n "$program" ] || exit 0
# The program's output goes to files that are copied out once wine has returned. wine may start
# long-lived helper processes of its own (services, device drivers) while a program runs; were
# they handed the caller's pipes, a build step or a test listing reading those pipes would wait
# for them until they end, which may be never. With files, nothing of wine's ever holds the
# caller's pipes, and the caller sees the program's output and exit status as before.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
trap 'exit 130' INT TERM
status=0
"$wine" "$program" "$@" >"$out" 2>"$err" || status=$?
# Now and then wine fails to start a program at all: it returns a failure within a few tens of
# milliseconds and nothing reaches either stream. A test program always prints, and the build's
# own tools say why they fail, so a failure in silence is wine's, and the program is run once more
# (saying so on standard error, where ctest shows it if the second run fails too).
if [ "$status" -ne 0 ] && [ ! -s "$out" ] && [ ! -s "$err" ]; then
  echo "wine-run.sh: wine returned $status with no output; running $(basename "$program") again" >&2
  status=0
  "$wine" "$program" "$@" >"$out" 2>"$err" || status=$?
fi
cat "$out"
cat "$err" >&2
exit "$status"
