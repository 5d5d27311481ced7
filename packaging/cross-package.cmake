# The packages of a cross build (see cmake/Packaging.cmake), in CPack's two calls of this script.
#
# As CPACK_PROJECT_CONFIG_FILE, before the packages are made: dpkg-shlibdeps, which CPack runs,
# works for the packages' architecture, not the build machine's.
#
# As a CPACK_POST_BUILD_SCRIPTS entry, once they are made: each package's Depends names the
# target's own packages. The cross run-time's shlibs files put the architecture on a name
# ("libc6:arm64 (>= 2.36)" becomes "libc6 (>= 2.36)"; a dependency of an arm64 package on libc6
# is one on the arm64 libc6 already), and its symbols files name the build machine's copy of a
# target library, which Debian calls NAME-ARCH-cross ("libgcc-s1-arm64-cross (>= 3.0)" becomes
# "libgcc-s1 (>= 3.0)"). The cross libstdc++ has a shlibs file only, which names no version, so
# libstdc++6 gets the version that brought the newest GLIBCXX_ and CXXABI_ symbol version the
# package's binaries use, as the build machine's libstdc++6 symbols file lists it (those symbol
# versions come from GCC's sources and are the same on every architecture). Nothing else of a
# package changes.
#
# Input, from CPack: CPACK_DEBIAN_PACKAGE_ARCHITECTURE, and CPACK_PACKAGE_FILES after the build.
cmake_minimum_required(VERSION 3.25)
if(NOT CPACK_PACKAGE_FILES)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
  return()
endif()
set(qualifier ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
set(cross_suffix "-${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}-cross")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE build_architecture
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(cxx_symbols "/var/lib/dpkg/info/libstdc++6:${build_architecture}.symbols")

# The libstdc++6 version that the ELF files under `tree` need, empty if they need none.
function(libstdcxx_version tree result)
  file(GLOB_RECURSE files LIST_DIRECTORIES FALSE "${tree}/usr/*")
  set(nodes "")
  foreach(file IN LISTS files)
    if(IS_SYMLINK "${file}")
      continue()
    endif()
    file(READ "${file}" magic LIMIT 4 HEX)
    if(NOT magic STREQUAL "7f454c46")
      continue()
    endif()
    execute_process(COMMAND objdump -T "${file}" OUTPUT_VARIABLE symbols ERROR_QUIET
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "(GLIBCXX|CXXABI)_[0-9.]+" found "${symbols}")
    list(APPEND nodes ${found})
  endforeach()
  list(REMOVE_DUPLICATES nodes)
  if(NOT nodes)
    set(${result} "" PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${cxx_symbols}")
    message(FATAL_ERROR "${cxx_symbols} is missing: no version for libstdc++6 (install libstdc++6)")
  endif()
  file(READ "${cxx_symbols}" table)
  set(newest "")
  foreach(node IN LISTS nodes)
    string(REPLACE "." "\\." pattern "${node}")
    if(NOT table MATCHES "\n ${pattern}@${pattern} ([^ \n]+)")
      message(FATAL_ERROR "${node} is not in ${cxx_symbols}")
    endif()
    if(newest STREQUAL "" OR CMAKE_MATCH_1 VERSION_GREATER newest)
      set(newest "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${result} "${newest}" PARENT_SCOPE)
endfunction()

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb -f "${deb}" Depends OUTPUT_VARIABLE depends
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(FIND "${depends}" "${qualifier}" qualified)
  string(FIND "${depends}" "${cross_suffix}" cross)
  if(qualified EQUAL -1 AND cross EQUAL -1)
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX MATCH "\nDepends: [^\n]*" line "${control}")
  string(REPLACE "${qualifier}" "" plain "${line}")
  string(REPLACE "${cross_suffix}" "" plain "${plain}")
  if(plain MATCHES "[ ,]libstdc\\+\\+6(,|$)")
    libstdcxx_version("${tree}" version)
    if(version)
      string(REGEX REPLACE "([ ,])libstdc\\+\\+6(,|$)" "\\1libstdc++6 (>= ${version})\\2"
             plain "${plain}")
    endif()
  endif()
  string(REPLACE "${line}" "${plain}" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  file(REMOVE "${deb}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
