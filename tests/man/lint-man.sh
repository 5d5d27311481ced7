#!/bin/sh
# Lints manual pages: fails when any page draws a warning from groff, from man-db's rendering or
# from mandoc, whose style warnings (a source line over 80 bytes, say) count too. groff and man
# exit 0 after a warning, so their standard error must be empty; mandoc's exit status is 1 or
# more for a style message.
#
# Usage: lint-man.sh PAGE...
# Exit status: 0 all pages clean, 1 a warning or a page that cannot be read, 77 a checker is
# missing (the test is then skipped; with CI set it fails instead, so CI never passes unchecked).
missing=""
for tool in groff man mandoc; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "lint-man: missing:$missing (Debian packages groff-base, man-db, mandoc)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
fi
if [ "$#" -eq 0 ]; then
  echo "lint-man: no pages given" >&2
  exit 1
fi

status=0
for page in "$@"; do
  if [ ! -f "$page" ] || [ ! -r "$page" ]; then
    echo "lint-man: $page: not a readable file" >&2
    status=1
    continue
  fi
  out=$(groff -man -ww -z -Tutf8 "$page" 2>&1) || status=1
  if [ -n "$out" ]; then printf 'groff: %s\n' "$out"; status=1; fi
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$out" ]; then printf 'man: %s\n' "$out"; status=1; fi
  mandoc -T lint -W style "$page" || status=1
done
exit $status
