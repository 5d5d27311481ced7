# Checks, as a test, that includes point one way only: each folder may include from itself and the
# folders below it, the pure cores include nothing of the platform and no operating-system or I/O
# header, and only platform/ includes operating-system headers at all.
#   cmake -DSOURCE_DIR=<tree> -P CheckLayering.cmake
# Folders are listed from the bottom up with what each may include besides itself.
cmake_minimum_required(VERSION 3.25)
set(allowed_common "")
set(allowed_platform "")
set(allowed_unpacker "common")
set(allowed_block_encoder "common")
set(allowed_block_decoder "common")
set(allowed_parallel "common;platform")
set(allowed_encoder "common;platform;parallel;block_encoder")
set(allowed_decoder "common;platform;parallel;block_decoder")
set(allowed_library "common;platform;parallel;block_encoder;block_decoder;encoder;decoder")
set(allowed_frame "common;platform;unpacker;parallel")
set(allowed_handlers "common;platform;parallel;frame;library")
set(allowed_tools "common;platform;unpacker;parallel;frame;block_encoder;block_decoder;encoder;decoder;handlers")

set(pure_cores common unpacker block_encoder block_decoder)
# Files that are pure cores in folders that are not: the library's block calls and stream objects,
# which take only buffers, and the decoding of whole blocks they share with the file decoder. Only
# the library's file calls run the file coders, on the platform. A pure file includes from the
# pure cores and from these files only.
set(pure_files
  decoder/FrameDecode.h decoder/FrameDecode.cpp
  library/Boundary.h library/BlockCalls.cpp library/KernelOption.h library/Settings.h
  library/Settings.cpp library/StreamCalls.h
  library/StreamBuffers.h library/StreamDecoder.cpp library/StreamEncoder.cpp library/Texts.cpp
  parallel/CodingSettings.h)
# POSIX and Windows headers alike (platform/posix/ and platform/windows/ are inside platform/).
set(os_headers "unistd|fcntl|dirent|poll|signal|fnmatch|pthread|dlfcn|termios|sys/[a-z_]+|windows|winbase|winioctl|io|fileapi|processthreadsapi|shellapi|psapi|conio")
set(io_headers "cstdio|stdio|iostream|fstream|filesystem|thread|csignal")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(folders common platform unpacker block_encoder block_decoder parallel encoder decoder library
    frame handlers tools)
set(violations "")
foreach(folder IN LISTS folders)
  set(allowed "${allowed_${folder}};${folder}")
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.inc")
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    set(pure OFF)
    if(folder IN_LIST pure_cores OR shown IN_LIST pure_files)
      set(pure ON)
    endif()
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"(([a-z_]+)/[^\"]*)\"")
        set(included "${CMAKE_MATCH_1}")
        set(target "${CMAKE_MATCH_2}")
        if(NOT target IN_LIST allowed)
          string(APPEND violations "  ${shown}: includes from ${target}/ (${line})\n")
        elseif(pure AND NOT target IN_LIST pure_cores AND NOT included IN_LIST pure_files)
          string(APPEND violations "  ${shown}: a pure file includes ${included}, which is not pure\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(${os_headers})(\\.h)?>")
        if(NOT folder STREQUAL "platform")
          string(APPEND violations "  ${shown}: operating-system header outside platform/ (${line})\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(${io_headers})(\\.h)?>")
        if(pure)
          string(APPEND violations "  ${shown}: I/O header in a pure core (${line})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that break the layering:\n${violations}")
endif()
message(STATUS "Layering holds in ${SOURCE_DIR}")
