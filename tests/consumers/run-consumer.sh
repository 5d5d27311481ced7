#!/bin/sh
# Builds and runs a consumer of libadpcm-block the way its users do, in a fresh scratch folder:
#   subdirectory  a CMake project that adds our source tree (tests/consumers/subdirectory)
#   find-package  `cmake --install` into a temporary prefix, then a CMake project that finds it
#                 with find_package (tests/consumers/find-package), shared and static
#   pkg-config    the same install, then cc with the flags pkg-config gives: shared, and a fully
#                 static program from the --static flags
#   packages      the Debian packages in BUILD_DIR unpacked into one folder, then both of the
#                 above against it (pkg-config with that folder as its system root), so that what
#                 the packages hold is seen to work together; run by CI after the packages are made
#   zip           the Windows ZIP in BUILD_DIR unpacked into a fresh folder, then both of the above
#                 against it with C_COMPILER (MinGW's), as a user's own project builds them (none
#                 of our build's flags: the static target must bring its run-times itself), and a
#                 program linked with the ZIP's adpcm-block.lib (Microsoft's linker's import
#                 library), run under wine; run by CI after the ZIP is made
# Each consumer builds examples/library/roundtrip.c, whose run checks a round trip.
#
# Usage: run-consumer.sh MODE SOURCE_DIR BUILD_DIR SCRATCH_DIR CMAKE C_COMPILER VERSION LIBDIR
# (LIBDIR: the library folder under the prefix, CMAKE_INSTALL_LIBDIR)
set -eu
mode=$1 source=$2 build=$3 scratch=$4 cmake=$5 cc=$6 version=$7 libdir=$8
rm -rf "$scratch" && mkdir -p "$scratch"
# Absolute folders, as the consumers' own builds run elsewhere.
scratch=$(cd "$scratch" && pwd) source=$(cd "$source" && pwd) build=$(cd "$build" && pwd)
example=$source/examples/library/roundtrip.c
prefix=$scratch/prefix

fail() { echo "run-consumer ($mode): $*" >&2; exit 1; }

install_prefix() {
  "$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log"
  for file in include/adpcm_block.h include/adpcm_block_version.h "$libdir/libadpcm-block.a" \
              "$libdir/libadpcm-block.so.$version" "$libdir/pkgconfig/adpcm-block.pc" \
              "$libdir/cmake/AdpcmBlock/AdpcmBlockConfig.cmake" \
              "$libdir/cmake/AdpcmBlock/AdpcmBlockConfigVersion.cmake"; do
    [ -f "$prefix/$file" ] || fail "the install lacks $file"
  done
  soname=libadpcm-block.so.${version%%.*}
  [ "$(readlink "$prefix/$libdir/$soname")" = "libadpcm-block.so.$version" ] ||
    fail "$libdir/$soname does not point to libadpcm-block.so.$version"
  [ "$(readlink "$prefix/$libdir/libadpcm-block.so")" = "$soname" ] ||
    fail "$libdir/libadpcm-block.so does not point to $soname"
  # Nothing of the suite's own archives is installed: the library's archive holds their code.
  if find "$prefix" -name '*suite_*' | grep -q .; then fail "a suite_ archive was installed"; fi
}

# The program must run, and must run with the library it was linked against.
run() {
  program=$1 expect_shared=$2
  if [ "$mode" = zip ]; then
    run_windows "$program" "$expect_shared"
    return
  fi
  needed=$(readelf -d "$program" | grep -c 'NEEDED.*libadpcm-block' || true)
  if [ "$expect_shared" = yes ] && [ "$needed" -ne 1 ]; then fail "$program does not load libadpcm-block"; fi
  if [ "$expect_shared" = no ] && [ "$needed" -ne 0 ]; then fail "$program loads libadpcm-block"; fi
  "$program" || fail "$program failed"
}

# The same for a Windows program: it needs no DLL but Windows' own and, when shared, the ZIP's
# DLL, which it finds beside itself as Windows loads them; under wine it prints the round trip's
# line (a missing DLL ends it silently, with a status of wine's).
run_windows() {
  program=$1.exe expect_shared=$2
  dll=libadpcm-block-${version%%.*}.dll
  imports=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || fail "no import table read from $program"
  for import in $imports; do
    if [ "$import" = "$dll" ]; then
      [ "$expect_shared" = yes ] || fail "$program loads $dll"
    else
      echo "$import" | grep -Eiq "$windows_dlls" || fail "$program needs $import"
    fi
  done
  if [ "$expect_shared" = yes ]; then
    echo "$imports" | grep -qx "$dll" || fail "$program does not load $dll"
    cp "$top/bin/$dll" "$(dirname "$program")/"
  fi
  status=0
  output=$(sh "$source/cmake/wine-run.sh" "$program") || status=$?
  [ "$status" -eq 0 ] || fail "$program ended with status $status under wine"
  case $output in
    "libadpcm-block $version: "*) ;;
    *) fail "$program printed '$output'" ;;
  esac
}

# Builds and runs roundtrip.c with the flags pkg-config gives, shared and fully static.
pkg_config_consumer() {
  found=$(pkg-config --modversion adpcm-block)
  [ "$found" = "$version" ] || fail "pkg-config finds version $found, not $version"
  # (pkgconf puts PKG_CONFIG_SYSROOT_DIR in front of the folder it gives.)
  found_libdir=$(pkg-config --variable=libdir adpcm-block)
  # (Windows has no run path: the program finds the DLL beside itself.)
  rpath=-Wl,-rpath,$found_libdir
  [ "$mode" = zip ] && rpath=
  # shellcheck disable=SC2046,SC2086 # the flags are words
  "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -o "$scratch/roundtrip_shared" "$example" \
    $(pkg-config --cflags --libs adpcm-block) -lm $rpath
  run "$scratch/roundtrip_shared" yes
  # shellcheck disable=SC2046
  "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -static -o "$scratch/roundtrip_static" \
    "$example" $(pkg-config --static --cflags --libs adpcm-block) -lm
  run "$scratch/roundtrip_static" no
}

# Builds and runs roundtrip.c through find_package, against the shared and the static target.
# PREFIX [CMAKE-OPTION...]
find_package_consumer() {
  prefix_path=$1
  shift
  "$cmake" -S "$source/tests/consumers/find-package" -B "$scratch/build" -G Ninja "$@" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix_path" \
    -DADPCM_BLOCK_EXAMPLE="$example"
  "$cmake" --build "$scratch/build"
  run "$scratch/build/roundtrip_shared" yes
  run "$scratch/build/roundtrip_static" no
}

PKG_CONFIG_SYSROOT_DIR=
case $mode in
  subdirectory)
    "$cmake" -S "$source/tests/consumers/subdirectory" -B "$scratch/build" -G Ninja \
      -DCMAKE_C_COMPILER="$cc" -DADPCM_BLOCK_SOURCE_DIR="$source"
    "$cmake" --build "$scratch/build"
    run "$scratch/build/roundtrip" yes
    ;;
  find-package)
    install_prefix
    find_package_consumer "$prefix"
    ;;
  pkg-config)
    install_prefix
    PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
    export PKG_CONFIG_PATH
    pkg_config_consumer
    ;;
  packages)
    root=$scratch/root
    for package in libadpcm-block1 libadpcm-block-dev; do
      set -- "$build/${package}_${version}_"*.deb
      [ -f "$1" ] || fail "no package $package $version in $build"
      dpkg-deb -x "$1" "$root"
    done
    # Only the files of the two packages: nothing of this build is on a search path.
    PKG_CONFIG_LIBDIR=$root/usr/$libdir/pkgconfig PKG_CONFIG_SYSROOT_DIR=$root
    export PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR
    pkg_config_consumer
    rm -f "$scratch"/roundtrip_*
    find_package_consumer "$root/usr"
    ;;
  zip)
    zip=$build/adpcm-block-tools-$version-windows-x64.zip
    [ -f "$zip" ] || fail "no ZIP of version $version in $build"
    (cd "$scratch" && "$cmake" -E tar xf "$zip")
    top=$scratch/adpcm-block-tools-$version-windows-x64
    # The DLLs every supported Windows has (packaging/check-zip.sh holds the ZIP's files to them).
    windows_dlls='^(ADVAPI32|KERNEL32|msvcrt|SHELL32|USER32|api-ms-win-[a-z0-9-]+)\.dll$'
    # The build folder's wine prefix and server: no consumer build sets up a prefix of its own.
    WINE_RUN_PREFIX=$build/wine
    export WINE_RUN_PREFIX
    # Only the ZIP's pkg-config file, whose prefix must be the unpacked folder wherever that is,
    # not the place where the ZIP was made (which still exists on the machine that made it).
    PKG_CONFIG_LIBDIR=$top/$libdir/pkgconfig
    export PKG_CONFIG_LIBDIR
    found_prefix=$(cd "$(pkg-config --variable=prefix adpcm-block)" && pwd) ||
      fail "the ZIP's pkg-config prefix is no folder"
    [ "$found_prefix" = "$top" ] || fail "the ZIP's pkg-config prefix is $found_prefix, not $top"
    pkg_config_consumer
    rm -f "$scratch"/roundtrip_*
    # The import library for Microsoft's linker, as an MSVC project uses it: the include folder,
    # ADPCM_BLOCK_SHARED for dllimport, adpcm-block.lib on the link line. MinGW's linker reads
    # its short import members as link.exe does; the program must import from the ZIP's DLL.
    "$cc" -std=c11 -Wall -Wextra -pedantic -Werror -DADPCM_BLOCK_SHARED -I"$top/include" \
      -o "$scratch/roundtrip_msvc_lib" "$example" "$top/lib/adpcm-block.lib"
    run "$scratch/roundtrip_msvc_lib" yes
    rm -f "$scratch"/roundtrip_*
    # A user's own cross build: MinGW's compiler, and nothing of our toolchain file.
    find_package_consumer "$top" -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64
    ;;
  *)
    fail "unknown mode"
    ;;
esac
echo "run-consumer ($mode): passed"
