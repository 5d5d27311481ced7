#!/bin/sh
# The Python package as a user gets it: python3-adpcm-block and libadpcm-block1 from BUILD_DIR
# unpacked together into a fresh root, nothing else of the build on any path; Debian's
# /usr/bin/python3 imports the module from the root's dist-packages with the library of the
# root (LD_LIBRARY_PATH stands in for the loader's own folder) and codes a short array
# (tests/python/import_check.py). Run by CI after the packages are made.
#
# Usage: import-python-package.sh SOURCE_DIR BUILD_DIR SCRATCH_DIR VERSION LIBDIR
# (LIBDIR: the library folder under /usr, CMAKE_INSTALL_LIBDIR)
set -eu
source=$1 build=$2 scratch=$3 version=$4 libdir=$5
fail() { echo "import-python-package: $*" >&2; exit 1; }
rm -rf "$scratch" && mkdir -p "$scratch"
root=$(cd "$scratch" && pwd)/root
for package in libadpcm-block1 python3-adpcm-block; do
  set -- "$build/${package}_${version}_"*.deb
  [ -f "$1" ] || fail "no package $package $version in $build"
  dpkg-deb -x "$1" "$root"
done
# Debian's own folder for Python 3 modules, the extension named with the interpreter's ABI tag.
module_dir=$root/usr/lib/python3/dist-packages
suffix=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
[ -f "$module_dir/adpcm_block$suffix" ] ||
  fail "no adpcm_block$suffix in /usr/lib/python3/dist-packages:" \
    "$(cd "$root" && find . -name 'adpcm_block*')"
output=$(PYTHONPATH="$module_dir" LD_LIBRARY_PATH="$root/usr/$libdir" \
  /usr/bin/python3 -s "$source/tests/python/import_check.py" "$module_dir" "$root/usr/$libdir") ||
  fail "the module did not import and code from the unpacked packages"
[ "$output" = imported ] || fail "import_check printed '$output'"
echo "import-python-package: passed"
