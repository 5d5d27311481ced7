#!/bin/sh
# Control for packaging/check-deb.sh: builds a package that breaks lintian's rules (no copyright
# file, no changelog, a maintainer at localhost) and expects the check to reject it for that
# reason. A check that passed everything, or failed for another reason, fails this test.
#
# Usage: rejects-unpackaged.sh CHECK_DEB FIXTURE_TREE SCRATCH_DIR
set -eu
check=$1 tree=$2 scratch=$3
rm -rf "$scratch" && mkdir -p "$scratch"
cp -R "$tree" "$scratch/root"
dpkg-deb --root-owner-group --build "$scratch/root" "$scratch/control.deb" >/dev/null
status=0
out=$(bash "$check" "$scratch/control.deb" 2>&1) || status=$?
printf '%s\n' "$out"
[ "$status" -eq 77 ] && exit 77
if [ "$status" -eq 1 ] && printf '%s\n' "$out" | grep -q '^check-deb: lintian: errors or warnings'; then
  echo "rejected, as it must be"
  exit 0
fi
echo "rejects-unpackaged: check-deb exited $status without lintian's rejection" >&2
exit 1
