#!/bin/sh
# check-zip.sh ZIP: holds the Windows package to what it promises its users. Every program, the
# DLL with its import libraries (MinGW's, and Microsoft's linker's, which must list exactly the
# DLL's exports), the static library, the header and the manuals are in it; and no
# program or DLL in it needs a DLL that a Windows machine lacks: the MinGW run-times (libstdc++,
# libgcc, winpthread) are linked in, so the files run from wherever the ZIP is unpacked. Nor does
# any text file in it (the pkg-config and CMake files) name the folder where the ZIP was made: the
# build folder beside the ZIP, or CPack's scratch folder in it, exist only on the machine that
# made it.
set -eu
[ $# -eq 1 ] || { echo "usage: check-zip.sh ZIP" >&2; exit 2; }
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -f "$zip" ] || { echo "no package $1" >&2; exit 1; }
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
(cd "$unpacked" && cmake -E tar xf "$zip")
# One top folder, named like the ZIP.
top="$unpacked/$(basename "$zip" .zip)"
[ -d "$top" ] || { echo "$1: no folder $(basename "$zip" .zip) in it" >&2; exit 1; }

failures=0
fail() {
  echo "$1: $2" >&2
  failures=$((failures + 1))
}
for file in bin/encode_mono.exe bin/encode_stereo.exe bin/decode_mono.exe bin/decode_stereo.exe \
  bin/adpcm-block.exe \
  bin/libadpcm-block-1.dll lib/libadpcm-block.dll.a lib/adpcm-block.lib lib/libadpcm-block.a \
  include/adpcm_block.h lib/pkgconfig/adpcm-block.pc; do
  [ -f "$top/$file" ] || fail "$1" "$file is missing"
done
for manual in encode_mono encode_stereo decode_mono decode_stereo adpcm-block; do
  page=$(find "$top" -name "$manual.*.html" | head -n 1)
  [ -n "$page" ] || fail "$1" "no HTML manual of $manual"
done

# The DLLs every supported Windows has; anything else would have to be shipped beside the files.
system_dlls='^(ADVAPI32|KERNEL32|msvcrt|SHELL32|USER32|api-ms-win-[a-z0-9-]+)\.dll$'
for binary in "$top"/bin/*.exe "$top"/bin/*.dll; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
  [ -n "$imports" ] || fail "$binary" "no import table read"
  for dll in $imports; do
    echo "$dll" | grep -Eiq "$system_dlls" || fail "$(basename "$binary")" "needs $dll"
  done
done

# The import library for Microsoft's linker stands for the DLL beside it (packaging/check-msvc-lib.sh).
if [ -f "$top/lib/adpcm-block.lib" ] && [ -f "$top/bin/libadpcm-block-1.dll" ]; then
  sh "$(dirname "$0")/check-msvc-lib.sh" "$top/lib/adpcm-block.lib" "$top/bin/libadpcm-block-1.dll" ||
    fail "$1" "lib/adpcm-block.lib does not stand for bin/libadpcm-block-1.dll"
fi

build=$(dirname "$zip")
grep -rIlF -e "$build" -e _CPack_Packages "$top" >"$unpacked/named" || true
while IFS= read -r file; do
  fail "$1" "${file#"$top"/} names the folder it was made in: $(grep -F -m 1 -e "$build" -e _CPack_Packages "$file")"
done <"$unpacked/named"
[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$1"): complete, needs only Windows' own DLLs, and names no build folder"
