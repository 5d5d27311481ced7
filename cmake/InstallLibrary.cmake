# Installs libadpcm-block as a library is installed, in the GNUInstallDirs places under the prefix
# (LIBDIR: lib, or the multiarch folder lib/x86_64-linux-gnu on Debian, see the top CMakeLists):
#   include/adpcm_block.h, adpcm_block_version.h
#   LIBDIR/libadpcm-block.so.1.4.4, the .so.1 (soname) and .so links, LIBDIR/libadpcm-block.a
#   LIBDIR/pkgconfig/adpcm-block.pc
#   LIBDIR/cmake/AdpcmBlock/: find_package(AdpcmBlock) gives AdpcmBlock::adpcm-block (shared) and
#     AdpcmBlock::adpcm-block-static
# in two install components, as Debian splits a library: `runtime` (the shared object a program
# needs to start) and `development` (everything needed to build against it). Included from
# lib/api/CMakeLists.txt, so the targets and adpcm_block_system_libraries are those defined there.
include(CMakePackageConfigHelpers)

set(ADPCM_BLOCK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/AdpcmBlock)
set(ADPCM_BLOCK_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# Shared objects are not programs: Debian wants them mode 0644, and lintian rejects an executable
# one. The soname link goes with the run-time, the plain .so link (only the linker reads it) with
# the development files.
# Each library that is built (ADPCM_BLOCK_BUILD_SHARED_LIB, ADPCM_BLOCK_BUILD_STATIC_LIB).
if(TARGET adpcm-block-shared)
  install(TARGETS adpcm-block-shared EXPORT AdpcmBlockTargets
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
                  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
                  COMPONENT runtime
                  NAMELINK_COMPONENT development
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
endif()
if(TARGET adpcm-block)
  install(TARGETS adpcm-block EXPORT AdpcmBlockTargets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/lib/include/adpcm_block.h
              ${PROJECT_BINARY_DIR}/lib/api/include/adpcm_block_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# The CMake package. The targets file finds its own prefix from where it lies, so the package can
# be moved; the version file accepts a request for any 1.x at or below ours (SameMajorVersion, as
# the soname promises).
install(EXPORT AdpcmBlockTargets NAMESPACE AdpcmBlock:: DESTINATION ${ADPCM_BLOCK_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/lib/api/AdpcmBlockConfig.cmake.in
  ${PROJECT_BINARY_DIR}/lib/api/AdpcmBlockConfig.cmake
  INSTALL_DESTINATION ${ADPCM_BLOCK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/lib/api/AdpcmBlockConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/lib/api/AdpcmBlockConfig.cmake
              ${PROJECT_BINARY_DIR}/lib/api/AdpcmBlockConfigVersion.cmake
        DESTINATION ${ADPCM_BLOCK_CMAKE_DIR} COMPONENT development)

# The pkg-config file names its prefix, which is known only at install time where it is fixed:
# `cmake --install --prefix` and the Debian packages (/usr) choose it after the configuration. A
# Windows ZIP has no fixed prefix, as it is unpacked wherever the user likes (and CPack installs it
# into a scratch folder of the build first): there the prefix is found from the folder the .pc lies
# in, ${pcfiledir} and the way up from LIBDIR/pkgconfig. Elsewhere it stays the literal prefix:
# pkg-config leaves its own system folders (-I/usr/include, -L/usr/lib/<multiarch>) out of the
# flags only when spelled as such, not as /usr/lib/<multiarch>/pkgconfig/../../../include.
# The libraries for a static link are those of the archive's CMake interface, spelled for a C linker.
option(ADPCM_BLOCK_PC_RELOCATABLE
       "The pkg-config file finds its prefix from its own folder (\${pcfiledir}), for an install that may be moved"
       ${WIN32})
set(pc_prefix "\${CMAKE_INSTALL_PREFIX}")
if(ADPCM_BLOCK_PC_RELOCATABLE AND NOT IS_ABSOLUTE "${ADPCM_BLOCK_PKGCONFIG_DIR}")
  file(RELATIVE_PATH pc_up /prefix/${ADPCM_BLOCK_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" pc_up "${pc_up}")
  set(pc_prefix "\\\${pcfiledir}/${pc_up}")
endif()
set(pc_private "")
foreach(library IN LISTS adpcm_block_system_libraries)
  if(library STREQUAL "Threads::Threads")
    string(APPEND pc_private " -pthread")
  elseif(library MATCHES "^-")
    string(APPEND pc_private " ${library}")
  else()
    string(APPEND pc_private " -l${library}")
  endif()
endforeach()
string(STRIP "${pc_private}" pc_private)
set(pc_template ${PROJECT_SOURCE_DIR}/lib/api/adpcm-block.pc.in)
set(pc_file ${PROJECT_BINARY_DIR}/lib/api/install-time/adpcm-block.pc)
install(CODE "
  set(ADPCM_BLOCK_PC_prefix \"${pc_prefix}\")
  set(ADPCM_BLOCK_PC_PRIVATE \"${pc_private}\")
  set(ADPCM_BLOCK_VERSION \"${PROJECT_VERSION}\")
  foreach(dir libdir:${CMAKE_INSTALL_LIBDIR} includedir:${CMAKE_INSTALL_INCLUDEDIR})
    string(REGEX MATCH \"^[a-z]+\" name \"\${dir}\")
    string(REGEX REPLACE \"^[a-z]+:\" \"\" path \"\${dir}\")
    if(IS_ABSOLUTE \"\${path}\")
      set(ADPCM_BLOCK_PC_\${name} \"\${path}\")
    else()
      set(ADPCM_BLOCK_PC_\${name} \"\\\${prefix}/\${path}\")
    endif()
  endforeach()
  configure_file(\"${pc_template}\" \"${pc_file}\" @ONLY)"
  COMPONENT development)
install(FILES ${pc_file} DESTINATION ${ADPCM_BLOCK_PKGCONFIG_DIR} COMPONENT development)

# A Windows x64 DLL also gets the import library of Microsoft's linker (cmake/MsvcImportLibrary.cmake).
if(WIN32 AND TARGET adpcm-block-shared)
  include(${PROJECT_SOURCE_DIR}/cmake/MsvcImportLibrary.cmake)
endif()
