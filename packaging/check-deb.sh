#!/usr/bin/env bash
# Holds Debian packages to the bar a distribution sets for its own:
#   - lintian finds no error and no warning (its informational tags are shown, not fatal);
#   - every ELF program or library in the package passes hardening-check (control-flow
#     protection aside: Debian 12's own start files lack the CET marking, and on arm64 the BTI
#     marking, so no linked program can show it; the flag is still passed). It reads arm64
#     packages as well as amd64 ones, and so does the libc6 check below;
#   - the libc6 version in Depends is at least the newest GLIBC_ symbol version that any of them
#     needs, so dpkg never installs a program that cannot start.
#
# Usage: packaging/check-deb.sh PACKAGE.deb...
# Needs lintian, hardening-check (devscripts), dpkg-deb and objdump. Exit status: 0 all packages
# pass, 1 a failure, 77 a tool is missing (with CI set, 1 instead: CI never passes unchecked).
set -euo pipefail
if (($# == 0)); then
  echo "usage: check-deb.sh PACKAGE.deb..." >&2
  exit 2
fi
for tool in lintian hardening-check dpkg-deb objdump; do
  if ! command -v "$tool" >/dev/null; then
    echo "check-deb: $tool is missing (Debian packages lintian, devscripts, dpkg, binutils)" >&2
    [ -n "${CI:-}" ] && exit 1
    exit 77
  fi
done

# The highest GLIBC_x.y[.z] version among the given binaries' dynamic symbols, empty if none.
newest_glibc() {
  objdump -T "$@" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -V | tail -n 1
}

status=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for deb in "$@"; do
  echo "== $deb"
  # lintian refuses to run as root unless told; --fail-on sets the bar.
  if ! lintian --allow-root --fail-on error,warning --display-info "$deb"; then
    echo "check-deb: lintian: errors or warnings in $deb" >&2
    status=1
  fi

  unpacked=$scratch/$(basename "$deb" .deb)
  dpkg-deb -x "$deb" "$unpacked"
  mapfile -t binaries < <(find "$unpacked" -type f -exec sh -c \
    'head -c 4 "$1" | grep -q "^.ELF"' sh {} \; -print | sort)
  if ((${#binaries[@]} == 0)); then
    echo "check-deb: no ELF binary in $deb"
    continue
  fi
  if ! hardening-check --nocfprotection "${binaries[@]}"; then
    echo "check-deb: hardening-check failed for $deb" >&2
    status=1
  fi

  needed=$(newest_glibc "${binaries[@]}")
  depends=$(dpkg-deb -f "$deb" Depends)
  declared=$(printf '%s\n' "$depends" | tr ',' '\n' | sed -n 's/^ *libc6 *(>= *\([^)]*\)).*/\1/p')
  echo "needs GLIBC ${needed:-none}; Depends: ${depends:-none}"
  if [ -n "$needed" ]; then
    if [ -z "$declared" ]; then
      echo "check-deb: $deb needs GLIBC_$needed but does not depend on a libc6 version" >&2
      status=1
    elif ! dpkg --compare-versions "$declared" ge "$needed"; then
      echo "check-deb: $deb depends on libc6 (>= $declared) but needs GLIBC_$needed" >&2
      status=1
    fi
  fi
done
exit $status
