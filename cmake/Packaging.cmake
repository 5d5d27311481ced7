# Installation and the Debian package. `cmake --install BUILD --prefix ~/.local` puts the three
# programs, the test signal generator and the manual pages in the usual places under the prefix;
# `cpack -G DEB` in the build folder makes a package that installs them under /usr. The package
# is held to lintian's bar (no error, no warning): packaging/check-deb.sh checks it in CI.
install(TARGETS encode_mono encode_stereo decode_mono adpcm-make-test-signal
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package's) also drops the compiler's identification notes, which only
# take room; the build-id note stays, so debuggers still find the matching symbols.
if(CMAKE_OBJCOPY)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program encode_mono encode_stereo decode_mono adpcm-make-test-signal)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endif()

# The package's own documents: the licence as a machine-readable copyright file (so no separate
# LICENSE beside it) and the changelog, compressed with no name or time stamp, as Debian wants.
set(SUITE_PACKAGE_MAINTAINER "IMA ADPCM block tools maintainers <adpcm-block-tools@example.org>"
    CACHE STRING "The Maintainer field of the Debian package, and the changelog's signature")
set(debian_dir ${PROJECT_SOURCE_DIR}/packaging/debian)
file(STRINGS ${debian_dir}/changelog.in changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^adpcm-block-tools \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog.in starts with '${changelog_head}'; "
                      "its newest entry must be version ${PROJECT_VERSION}")
endif()
configure_file(${debian_dir}/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nkf ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${debian_dir}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME adpcm-block-tools)
set(CPACK_PACKAGE_VENDOR "The IMA ADPCM block tools authors")
set(CPACK_PACKAGE_CONTACT "${SUITE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "convert between 16-bit PCM WAVE files and IMA ADPCM block files")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the versions of the C library's symbols that the binaries use, so the
# package asks for the C library they really need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "encode_mono and encode_stereo turn 16-bit 44100 Hz mono and stereo PCM WAVE
files into headerless IMA ADPCM block files, 36 or 72 bytes per 64 frames;
decode_mono turns mono block files back into WAVE files. Wildcard patterns
convert many files in one run, over several processor cores.")
set(CPACK_STRIP_FILES ON)
include(CPack)
