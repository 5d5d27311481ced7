#!/bin/sh
# check-msvc-lib.sh LIB DLL: holds adpcm-block.lib, the import library for Microsoft's linker, to
# the DLL it stands for:
#   - every member of the archive is named after the DLL, as link.exe's own import libraries are;
#   - the import descriptor, the null descriptor and the null thunk of that DLL are there, which
#     link.exe needs to build the import table;
#   - every other member is a short import member (COFF-import-file) of code, imported by its
#     plain name (x64 C calls carry no decoration);
#   - the calls it imports (each __imp_NAME with its thunk NAME) are exactly the names of the DLL's
#     export table: none missing, none the DLL lacks.
# Needs llvm-ar, llvm-nm and llvm-readobj (Debian: llvm; a versioned llvm-*-14 does too) and an
# objdump that reads PE files (x86_64-w64-mingw32-objdump). Exit status: 0 it holds, 1 it does
# not, 77 a tool is missing (with CI set, 1 instead).
set -eu
[ $# -eq 2 ] || { echo "usage: check-msvc-lib.sh LIB DLL" >&2; exit 2; }
lib=$1 dll=$2
tool() {
  for name in "$@"; do
    command -v "$name" && return 0
  done
  echo "check-msvc-lib: none of $* found (Debian: llvm, binutils-mingw-w64-x86-64)" >&2
  [ -n "${CI:-}" ] && exit 1
  exit 77
}
llvm_ar=$(tool llvm-ar llvm-ar-14)
llvm_nm=$(tool llvm-nm llvm-nm-14)
llvm_readobj=$(tool llvm-readobj llvm-readobj-14)
objdump=$(tool x86_64-w64-mingw32-objdump)
for file in "$lib" "$dll"; do
  [ -f "$file" ] || { echo "check-msvc-lib: no file $file" >&2; exit 1; }
done
dll_name=$(basename "$dll")
dll_base=${dll_name%.dll}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "check-msvc-lib: $(basename "$lib"): $1" >&2
  failures=$((failures + 1))
}

members=$("$llvm_ar" t "$lib") || { echo "check-msvc-lib: $lib is no archive" >&2; exit 1; }
[ -n "$members" ] || fail "no member"
printf '%s\n' "$members" | grep -vxF "$dll_name" | sort -u | while IFS= read -r other; do
  echo "check-msvc-lib: $(basename "$lib"): a member is named $other, not $dll_name" >&2
done
printf '%s\n' "$members" | grep -qvxF "$dll_name" && fail "members not named $dll_name"

"$llvm_nm" --defined-only "$lib" >"$scratch/nm"
for symbol in "__IMPORT_DESCRIPTOR_$dll_base" __NULL_IMPORT_DESCRIPTOR \
  "${dll_base}_NULL_THUNK_DATA"; do
  grep -qE "^[0-9a-f]* I (.)?$symbol$" "$scratch/nm" || fail "no $symbol"
done

# llvm-readobj prints each member as a block from "File:"; a short import member's block has
# "Format: COFF-import-file", its Type, Name type and its two symbols.
"$llvm_readobj" "$lib" | awk -v imports="$scratch/imports" -v thunks="$scratch/thunks" \
  -v odd="$scratch/odd" '
  function finish() {
    if (format ~ /^COFF-import-file/) {
      if (type != "code" || name_type != "name" || thunk == "" || imp != "__imp_" thunk)
        print "member " (thunk != "" ? thunk : imp) ": type " type ", name type " name_type > odd
      if (imp != "") print substr(imp, 7) > imports
      if (thunk != "") print thunk > thunks
    }
    format = type = name_type = imp = thunk = ""
  }
  /^File: / { finish() }
  /^Format: / { format = $2 }
  /^Type: / { type = $2 }
  /^Name type: / { name_type = $3 }
  /^Symbol: __imp_/ { imp = $2; next }
  /^Symbol: / { thunk = $2 }
  END { finish() }'
touch "$scratch/imports" "$scratch/thunks" "$scratch/odd"
while IFS= read -r line; do fail "not a plain code import: $line"; done <"$scratch/odd"

# The DLL's export table: its names follow "[Ordinal/Name Pointer] Table", one "[ n] name" a line.
"$objdump" -p "$dll" | awk '
  /\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
  table && /^[ \t]*\[ *[0-9]+\] / { print $NF; next }
  table { exit }' | sort >"$scratch/exports"
[ -s "$scratch/exports" ] || fail "no export table read from $dll_name"
for list in imports thunks; do
  sort "$scratch/$list" -o "$scratch/$list"
  comm -13 "$scratch/$list" "$scratch/exports" | while IFS= read -r name; do
    echo "check-msvc-lib: $(basename "$lib"): $dll_name exports $name, not in the .lib's $list" >&2
  done
  comm -23 "$scratch/$list" "$scratch/exports" | while IFS= read -r name; do
    echo "check-msvc-lib: $(basename "$lib"): $name among the .lib's $list," \
      "not exported by $dll_name" >&2
  done
  cmp -s "$scratch/$list" "$scratch/exports" || fail "its $list differ from the export table"
done
[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$lib"): $(wc -l <"$scratch/exports") calls imported from $dll_name," \
  "as its export table lists them"
