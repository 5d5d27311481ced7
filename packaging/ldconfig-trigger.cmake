# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS): in the package that
# holds the shared library, replaces the maintainer scripts that CPack writes to call ldconfig
# with the dpkg trigger that Debian uses instead ("activate-noawait ldconfig"); lintian warns
# about the call (maintscript-calls-ldconfig). The files of the package are not touched.
#
# Input, from CPack: CPACK_PACKAGE_FILES and CPACK_DEBIAN_RUNTIME_PACKAGE_NAME (the library package).
cmake_minimum_required(VERSION 3.25)
set(found FALSE)
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME}_.*\\.deb$")
    continue()
  endif()
  set(found TRUE)
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    file(STRINGS "${tree}/DEBIAN/${script}" lines)
    # Only the two lines CPack writes may be dropped: anything else in them would be lost.
    list(FILTER lines EXCLUDE REGEX "^(|#!/bin/sh|set -e|if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then|\tldconfig|fi)$")
    if(lines)
      message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig: ${lines}")
    endif()
    file(REMOVE "${tree}/DEBIAN/${script}")
  endforeach()
  file(WRITE "${tree}/DEBIAN/triggers" "activate-noawait ldconfig\n")
  file(REMOVE "${deb}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
if(NOT found)
  message(FATAL_ERROR "no package ${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} among: ${CPACK_PACKAGE_FILES}")
endif()
