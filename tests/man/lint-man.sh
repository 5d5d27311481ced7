#!/bin/sh
# Lints manual pages: fails when any page draws a warning from groff, from man-db's rendering or
# from mandoc, whose style warnings (a source line over 80 bytes, say) count too. groff and man
# exit 0 after a warning, so their standard error must be empty; mandoc's exit status is 1 or
# more for a style message. A fault no renderer warns about is checked here too: the alternating
# font macros (.BR, .IR, ...) join their arguments without spaces, so two unquoted words in a row
# ('.BR "unknown error code"' written without its quotes) print glued together.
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

# Prints "FILE:LINE: ..." for each alternating font macro with an argument that ends in a letter
# or digit followed by one that starts with one. Escapes count as nothing (\(dq, \[...], \fB,
# \*x, \&), an escaped space as a space; "" inside a quoted argument is a quote.
glued_words() {
  awk '
    /^\.(BR|BI|IB|IR|RB|RI)[ \t]/ {
      rest = substr($0, 4); n = 0
      while (length(rest) > 0) {
        sub(/^[ \t]+/, "", rest)
        if (rest == "") break
        if (substr(rest, 1, 1) == "\"") {
          arg = ""; i = 2
          while (i <= length(rest)) {
            c = substr(rest, i, 1)
            if (c == "\"" && substr(rest, i + 1, 1) == "\"") { arg = arg "\""; i += 2; continue }
            if (c == "\"") { i++; break }
            arg = arg c; i++
          }
          rest = substr(rest, i)
        } else {
          match(rest, /^([^ \t\\]|\\.)+/)
          if (RLENGTH < 1) RLENGTH = length(rest)
          arg = substr(rest, 1, RLENGTH); rest = substr(rest, RLENGTH + 1)
        }
        gsub(/\\[ ~]/, " ", arg)
        gsub(/\\\(../, "", arg); gsub(/\\\[[^]]*\]/, "", arg)
        gsub(/\\[fs*]./, "", arg); gsub(/\\[&|^]/, "", arg)
        args[++n] = arg
      }
      for (k = 1; k < n; k++) {
        if (args[k] ~ /[[:alnum:]]$/ && args[k + 1] ~ /^[[:alnum:]]/) {
          printf "%s:%d: .%s glues \"%s\" to \"%s\"; quote the words that belong together\n",
                 FILENAME, FNR, substr($0, 2, 2), args[k], args[k + 1]
        }
      }
    }' "$1"
}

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
  out=$(glued_words "$page")
  if [ -n "$out" ]; then printf '%s\n' "$out"; status=1; fi
done
exit $status
