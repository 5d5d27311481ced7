# Checks, as a test, that a shared library exports only the library's own calls: every symbol that
# `nm -D --defined-only` lists must start with adpcm_block_, and adpcm_block_version must be among
# them (so an empty or unreadable listing cannot pass).
# With -DARCHIVE=ON the library is the static archive, whose objects go into other programs: each
# strong global symbol there must be an adpcm_block_ call or C++ inside namespace adpcm, so that
# nothing of ours can clash with a name of the program it is linked into. Weak and unique symbols
# (the standard library's template instances) are merged by the linker and pass.
#   cmake -DNM=<nm> -DLIBRARY=<libadpcm-block.so> -P CheckExports.cmake
#   cmake -DNM=<nm> -DLIBRARY=<libadpcm-block.a> -DARCHIVE=ON -P CheckExports.cmake
#   cmake -DLISTING=<file in nm's format> [-DARCHIVE=ON] -P CheckExports.cmake   (fixed listings)
# With -DVERSIONED=ON the shared object's calls must each carry a version node of the library's
# (adpcm_block_encode@@ADPCM_BLOCK_1), and the nodes themselves are listed beside them. GNU nm
# and llvm-nm both print the versions of dynamic symbols unasked; llvm-nm also versions the
# nodes' own entries (ADPCM_BLOCK_1@@ADPCM_BLOCK_1).
#   cmake -DNM=<nm> -DLIBRARY=<libadpcm-block.so> -DVERSIONED=ON -P CheckExports.cmake
# With -DPE=ON the library is a Windows DLL and the listing is `objdump -p`'s: the names of its
# export table are checked like the shared object's dynamic symbols.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<libadpcm-block-1.dll> -DPE=ON -P CheckExports.cmake
#   cmake -DLISTING=<file in objdump -p's format> -DPE=ON -P CheckExports.cmake
cmake_minimum_required(VERSION 3.25)

if(PE)
  if(LIBRARY)
    if(NOT OBJDUMP)
      message(FATAL_ERROR "OBJDUMP is not set")
    endif()
    execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY}
                    OUTPUT_VARIABLE dump ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${OBJDUMP} failed on ${LIBRARY}: ${errors}")
    endif()
  elseif(LISTING)
    file(READ ${LISTING} dump)
  else()
    message(FATAL_ERROR "set LIBRARY (with OBJDUMP) or LISTING")
  endif()
  # The export table's names follow "[Ordinal/Name Pointer] Table", one "[ n] name" a line, up to
  # an empty line; they become lines of nm's format for the checks below.
  set(listing "")
  set(in_table OFF)
  string(REPLACE "\n" ";" lines "${dump}")
  foreach(line IN LISTS lines)
    if(line MATCHES "\\[Ordinal/Name Pointer\\] Table")
      set(in_table ON)
    elseif(in_table AND line MATCHES "^[ \t]*\\[ *[0-9]+\\] ([^ ]+)$")
      string(APPEND listing "T ${CMAKE_MATCH_1}\n")
    elseif(in_table)
      break()
    endif()
  endforeach()
else()
  if(ARCHIVE)
    set(nm_options -g --defined-only)
  else()
    set(nm_options -D --defined-only)
  endif()
  if(LIBRARY)
    if(NOT NM)
      message(FATAL_ERROR "NM is not set")
    endif()
    execute_process(COMMAND ${NM} ${nm_options} ${LIBRARY}
                    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
    endif()
  elseif(LISTING)
    file(READ ${LISTING} listing)
  else()
    message(FATAL_ERROR "set LIBRARY (with NM) or LISTING")
  endif()
endif()

message(STATUS "Exported symbols:\n${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(ours 0)
set(foreign "")
set(version_found OFF)
foreach(line IN LISTS lines)
  # An archive's listing names each member ("Member.cpp.o:") before its symbols.
  if(line STREQUAL "" OR (ARCHIVE AND line MATCHES ":$"))
    continue()
  endif()
  # An address (absent for some kinds), a one-letter kind, the name (with @VERSION for versioned
  # symbols).
  if(NOT line MATCHES "^[0-9a-fA-F]* *[A-Za-z] ([^ ]+)$")
    message(FATAL_ERROR "Not a line of nm's output: '${line}'")
  endif()
  set(name "${CMAKE_MATCH_1}")
  if(VERSIONED)
    # The version nodes are absolute symbols of their own; each call names its default node.
    if(line MATCHES " A ADPCM_BLOCK_[0-9.]+(@@ADPCM_BLOCK_[0-9.]+)?$")
      continue()
    endif()
    if(name MATCHES "^(adpcm_block_[a-z0-9_]+)@@ADPCM_BLOCK_[0-9.]+$")
      set(name "${CMAKE_MATCH_1}")
    else()
      string(APPEND foreign "  ${name} (no version node of the library)\n")
      continue()
    endif()
  endif()
  if(ARCHIVE AND line MATCHES " [VWuvw] ")
    continue()
  endif()
  if(ARCHIVE AND name MATCHES "^_Z[A-Z]*5adpcm")
    continue()
  endif()
  if(name MATCHES "^adpcm_block_[a-z0-9_]+$")
    math(EXPR ours "${ours} + 1")
    if(name STREQUAL "adpcm_block_version")
      set(version_found ON)
    endif()
  else()
    string(APPEND foreign "  ${name}\n")
  endif()
endforeach()

if(foreign)
  message(FATAL_ERROR "Symbols exported beside the adpcm_block_ calls:\n${foreign}")
endif()
if(NOT version_found)
  message(FATAL_ERROR "adpcm_block_version is not exported (${ours} adpcm_block_ symbols)")
endif()
message(STATUS "${ours} symbols, all adpcm_block_")
