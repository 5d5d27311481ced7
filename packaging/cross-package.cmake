# The packages of a cross build (see cmake/Packaging.cmake), in CPack's two calls of this script.
#
# As CPACK_PROJECT_CONFIG_FILE, before the packages are made: dpkg-shlibdeps, which CPack runs,
# works for the packages' architecture, not the build machine's.
#
# As a CPACK_POST_BUILD_SCRIPTS entry, once they are made: each package's Depends loses the
# architecture qualifier that the cross run-time's shlibs files put on a package name
# ("libc6:arm64 (>= 2.36)" becomes "libc6 (>= 2.36)"); a dependency of an arm64 package on libc6
# is one on the arm64 libc6 already. Nothing else of a package changes.
#
# Input, from CPack: CPACK_DEBIAN_PACKAGE_ARCHITECTURE, and CPACK_PACKAGE_FILES after the build.
cmake_minimum_required(VERSION 3.25)
if(NOT CPACK_PACKAGE_FILES)
  set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
  return()
endif()
set(qualifier ":${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb -f "${deb}" Depends
                  OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(FIND "${depends}" "${qualifier}" at)
  if(at EQUAL -1)
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX MATCH "\nDepends: [^\n]*" line "${control}")
  string(REPLACE "${qualifier}" "" plain "${line}")
  string(REPLACE "${line}" "${plain}" control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  file(REMOVE "${deb}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
