# Installation and the Debian packages. `cmake --install BUILD --prefix ~/.local` puts the three
# programs, the test signal generator, the library (cmake/InstallLibrary.cmake) and the manual
# pages in the usual places under the prefix; `cpack` in the build folder makes three packages
# (and python3-adpcm-block when the Python module is built, see below) that install them under
# /usr, split as Debian splits a library and its programs:
#   libadpcm-block1     install component runtime:     the shared object a program runs with
#   libadpcm-block-dev  install component development: header, .so link, archive, pkg-config and
#                                                      CMake files, adpcm_block(3)
#   adpcm-block-tools   install component tools:       the programs (the codec linked in, so they
#                                                      need no libadpcm-block1), their manual pages
# Each is held to lintian's bar (no error, no warning): packaging/check-deb.sh checks them in CI.
install(TARGETS encode_mono encode_stereo decode_mono decode_stereo adpcm-make-test-signal
                adpcm-block-cli
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# A stripped install (the package's) also drops the compiler's identification notes, which only
# take room; the build-id note stays, so debuggers still find the matching symbols.
if(CMAKE_OBJCOPY AND NOT WIN32)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program encode_mono encode_stereo decode_mono decode_stereo adpcm-make-test-signal
                      adpcm-block)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()" COMPONENT tools)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:adpcm-block-shared>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT runtime)
  # The archive likewise, as Debian strips its own (debug information, compiler notes, the time
  # stamps and owners of the members).
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --enable-deterministic-archives --strip-debug
        --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:adpcm-block>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT development)
endif()

# Each package's own documents in /usr/share/doc/PACKAGE: the licence as a machine-readable
# copyright file (so no separate LICENSE beside it) and the changelog of the whole suite,
# compressed with no name or time stamp, as Debian wants.
set(ADPCM_BLOCK_PACKAGE_MAINTAINER "IMA ADPCM block tools maintainers <adpcm-block-tools@example.org>"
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
set(suite_package_runtime libadpcm-block1)
set(suite_package_development libadpcm-block-dev)
set(suite_package_tools adpcm-block-tools)
foreach(component runtime development tools)
  set(files ${debian_dir}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  set(destination ${CMAKE_INSTALL_DATAROOTDIR}/doc/${suite_package_${component}})
  if(component STREQUAL "tools")
    list(APPEND files ${PROJECT_SOURCE_DIR}/README.md)
    set(destination ${CMAKE_INSTALL_DOCDIR})
  endif()
  install(FILES ${files} DESTINATION ${destination} COMPONENT ${component})
endforeach()

set(CPACK_PACKAGE_NAME adpcm-block-tools)
set(CPACK_PACKAGE_VENDOR "The IMA ADPCM block tools authors")
set(CPACK_PACKAGE_CONTACT "${ADPCM_BLOCK_PACKAGE_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)

# One package per install component; every install rule of the suite names its component, and a
# rule that named none would land in no package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development tools)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# All three come from one source, whose name the changelog carries.
set(CPACK_DEBIAN_PACKAGE_SOURCE adpcm-block-tools)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${suite_package_runtime})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME ${suite_package_development})
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${suite_package_tools})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION sound)

# dpkg-shlibdeps reads the versions of the C library's symbols that the binaries use, so a package
# asks for the C library they really need. The development package holds no program: it needs
# exactly the run-time of its own version, whose shared object its .so link points to.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
    "${suite_package_runtime} (= ${PROJECT_VERSION})")
# The shlibs file tells dpkg-shlibdeps of other packages that a program linked against
# libadpcm-block.so.1 needs libadpcm-block1 of this version or later (1.1.0 is the first with
# the library). The ldconfig trigger replaces CPack's ldconfig calls once the package is built.
# (CPack has this setting for all packages only; the others hold no shared object.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/ldconfig-trigger.cmake)

# A cross build's packages are of the target's architecture, and dpkg-shlibdeps still reads their
# dependencies from the binaries, in its cross mode: DEB_HOST_ARCH names the architecture (set
# when CPack runs, by packaging/cross-package.cmake), and the shlibs files of Debian's cross
# run-time packages (libc6-arm64-cross, libstdc++6-arm64-cross), found through the target's
# library folder, give the packages and versions. Those files name each package with its
# architecture (libc6:arm64), which in a package of that same architecture is what the plain name
# means, and name some packages by their build-machine copies (libgcc-s1-arm64-cross); the
# post-build script turns these into the target's own package names (see there). Only the arm64
# Linux cross build is handled here.
if(CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_FIND_ROOT_PATH}/lib)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/cross-package.cmake)
  list(APPEND CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/cross-package.cmake)
endif()

# Each description's first line is the package's summary. CPack puts
# CPACK_PACKAGE_DESCRIPTION_SUMMARY above every package's description unless it is CPack's own
# default, so it is left at that default, which no package shows.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(library_description
  "libadpcm-block turns 16-bit PCM samples into headerless IMA ADPCM blocks
(36 bytes per 64 mono frames, 72 per 64 stereo frames) and back, through one
plain C header: block calls on whole pieces, and stream objects that take
bytes in any split, as a file or a socket delivers them.")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "IMA ADPCM block codec library
${library_description}
.
This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "IMA ADPCM block codec library - development files
${library_description}
.
This package holds the header, the static library, the pkg-config and CMake
package files, and the adpcm_block(3) manual page.")
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "convert between 16-bit PCM WAVE files and IMA ADPCM block files
encode_mono and encode_stereo turn 16-bit 44100 Hz mono and stereo PCM WAVE
files into headerless IMA ADPCM block files, 36 or 72 bytes per 64 frames;
decode_mono and decode_stereo turn mono and stereo block files back into WAVE
files. Wildcard patterns convert many files in one run, over several processor
cores. adpcm-block is the same codec as a command in the ways of sox and flac:
it encodes WAVE files of any common sample format, reads pipes, chooses the
search level, decodes, describes files and measures the coding's error.
adpcm-make-test-signal writes test signals as WAVE files.")

# The Python module, when built, is a fourth package, python3-adpcm-block (install component
# python, Section python), holding the extension in Debian's lib/python3/dist-packages with its
# ABI tag in its name. It loads libadpcm-block.so.1, which dpkg-shlibdeps finds in the build but
# cannot trace to a package while the library is not installed, so that dependency is named
# here; the libc6 one still comes from the binary. Its other dependencies are what Debian's own
# extension packages carry (dh_python3, dh_numpy3): the one python3 version it was built for, and
# the NumPy C ABI it was compiled against (python3-numpy-abiN, which python3-numpy provides) with
# the oldest python3-numpy of the same C API (/usr/share/numpy3/versions; otherwise the NumPy it
# was built with).
if(ADPCM_BLOCK_PYTHON)
  set(suite_package_python python3-adpcm-block)
  install(FILES ${debian_dir}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${suite_package_python} COMPONENT python)
  list(APPEND CPACK_COMPONENTS_ALL python)
  # NPY_ABI_VERSION is 0x01000000 plus the ABI number.
  set(numpy_config "${Python3_NumPy_INCLUDE_DIRS}/numpy/_numpyconfig.h")
  file(STRINGS "${numpy_config}" numpy_abi_line REGEX "^#define NPY_ABI_VERSION 0x[0-9a-fA-F]+$")
  string(REPEAT "[0-9a-fA-F]" 6 six_hex_digits)
  if(NOT numpy_abi_line MATCHES "0x0*1(${six_hex_digits})$")
    message(FATAL_ERROR "no NPY_ABI_VERSION read from ${numpy_config}: '${numpy_abi_line}'")
  endif()
  math(EXPR numpy_abi "0x${CMAKE_MATCH_1}")
  set(numpy_minimum "1:${Python3_NumPy_VERSION}")
  if(EXISTS /usr/share/numpy3/versions)
    file(STRINGS /usr/share/numpy3/versions numpy_versions REGEX "^(abi|api-min-version) ")
    if(NOT numpy_versions MATCHES "(^|;)abi ${numpy_abi}(;|$)")
      message(FATAL_ERROR "/usr/share/numpy3/versions (${numpy_versions}) is not the NumPy of "
                          "${Python3_NumPy_INCLUDE_DIRS} (C ABI ${numpy_abi})")
    endif()
    if(numpy_versions MATCHES "(^|;)api-min-version ([^;]+)")
      set(numpy_minimum "${CMAKE_MATCH_2}")
    endif()
  endif()
  math(EXPR python_next_minor "${Python3_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${suite_package_python})
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  # (dpkg-shlibdeps must find the library to read the module's other needs.)
  if(TARGET adpcm-block-shared)
    get_target_property(shared_library_dir adpcm-block-shared BINARY_DIR)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${shared_library_dir})
  endif()
  set(python_depends
    "${suite_package_runtime} (>= ${PROJECT_VERSION})"
    "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~)"
    "python3 (<< ${Python3_VERSION_MAJOR}.${python_next_minor})"
    "python3-numpy (>= ${numpy_minimum})"
    "python3-numpy-abi${numpy_abi}")
  string(JOIN ", " CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS ${python_depends})
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
    "IMA ADPCM block codec library - Python 3 module
${library_description}
.
This package holds the Python 3 module adpcm_block, which codes NumPy int16
arrays: block calls, stream objects and file calls.")
endif()

# Windows has no package manager to split for: one ZIP holds every component (the programs, the
# DLL with its import library, the static library, the header, the CMake and pkg-config files,
# and the manuals as HTML), to be unpacked where the user likes.
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  # The Debian packages' post-build work (the ldconfig trigger) has no package to work on here.
  set(CPACK_POST_BUILD_SCRIPTS "")
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
  set(CPACK_PACKAGE_FILE_NAME "adpcm-block-tools-${PROJECT_VERSION}-windows-x64")
endif()

include(CPack)
