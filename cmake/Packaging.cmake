# Installation and the Debian package. `cmake --install BUILD --prefix ~/.local` puts the three
# programs, the test signal generator and the manual pages in the usual places under the prefix;
# `cpack -G DEB` in the build folder makes a package that installs them under /usr.
install(TARGETS encode_mono encode_stereo decode_mono make_test_signal
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(manual_pages
  ${PROJECT_SOURCE_DIR}/man/encode_mono.1
  ${PROJECT_SOURCE_DIR}/man/encode_stereo.1
  ${PROJECT_SOURCE_DIR}/man/decode_mono.1)
foreach(page IN LISTS manual_pages)
  if(EXISTS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

set(CPACK_PACKAGE_NAME adpcm-block-tools)
set(CPACK_PACKAGE_VENDOR "The IMA ADPCM block tools authors")
set(CPACK_PACKAGE_CONTACT "The IMA ADPCM block tools authors <maintainers@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The programs link the C++ run-time in; what remains is the C library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34)")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "encode_mono and encode_stereo turn 16-bit 44100 Hz PCM WAVE files into headerless IMA ADPCM
 block files; decode_mono turns mono block files back into WAVE files.")
set(CPACK_STRIP_FILES ON)
include(CPack)
