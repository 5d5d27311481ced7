# Checks, as a test, that includes point one way only: each folder may include from itself and the
# folders below it, the pure cores include nothing of the platform and no operating-system or I/O
# header, only the library's run-time layer (lib/platform) and the programs' system layer
# (programs/system) include operating-system headers at all, and the programs' folders include
# nothing of the library but its public header, adpcm_block.h.
#   cmake -DSOURCE_DIR=<tree> -P CheckLayering.cmake
# Include lines name a folder by its path below its include root: lib/ for the library, programs/
# for what only the programs use, the tree itself for the build tools ("tools/text_packer/...").
# Folders are listed from the bottom up as <path>=<include name>, with what each may include
# besides itself.
cmake_minimum_required(VERSION 3.25)
set(folders
  lib/common=common
  lib/platform=platform
  lib/block_encoder=block_encoder
  lib/block_decoder=block_decoder
  lib/block_search=block_search
  lib/parallel=parallel
  lib/file_encoder=file_encoder
  lib/file_decoder=file_decoder
  lib/api=api
  programs/system=system
  programs/unpacker=unpacker
  programs/texts=texts
  programs/console=console
  programs/handlers=handlers
  programs=programs
  programs/cli=cli
  programs/metrics=metrics
  tools/text_packer=tools)
set(allowed_common "")
set(allowed_platform "")
set(allowed_block_encoder "common")
set(allowed_block_decoder "common")
set(allowed_block_search "common;block_encoder")
set(allowed_parallel "common;platform")
set(allowed_file_encoder "common;platform;parallel;block_encoder;block_search")
set(allowed_file_decoder "common;platform;parallel;block_decoder")
set(allowed_api
    "common;platform;parallel;block_encoder;block_decoder;block_search;file_encoder;file_decoder")
set(allowed_system "")
set(allowed_unpacker "")
set(allowed_texts "unpacker;system")
set(allowed_console "texts;system")
set(allowed_handlers "texts;console;system")
set(allowed_programs "console;handlers")
# The command adpcm-block stands on its own: nothing of the four programs' folders.
set(allowed_cli "metrics")
set(allowed_metrics "")
set(allowed_tools "common;unpacker;texts")
# The programs' folders, which see the library through adpcm_block.h alone, as any other program
# does: besides the folders above, the only include of theirs written without a folder.
set(program_folders system unpacker texts console handlers programs cli metrics)
set(library_public_header "adpcm_block.h")
# The folders that may include operating-system headers, each with its linux/ and windows/ side
# (the command's is its own folder: Files.h and a side per system).
set(system_layers platform system cli)

set(pure_cores common unpacker block_encoder block_decoder block_search)
# Files that are pure cores in folders that are not: the library's block calls and stream objects,
# which take only buffers, and the decoding of whole blocks they share with the file decoder. Only
# the library's file calls run the file coders, on the platform. A pure file includes from the
# pure cores and from these files only. They are named as include lines name them.
set(pure_files
  file_decoder/FrameDecode.h file_decoder/FrameDecode.cpp
  api/Boundary.h api/BlockCalls.cpp api/KernelOption.h api/Settings.h
  api/Settings.cpp api/StreamCalls.h
  api/StreamBuffers.h api/StreamDecoder.cpp api/StreamEncoder.cpp api/Texts.cpp
  parallel/CodingSettings.h)
# Linux and Windows headers alike (lib/platform/linux/ and lib/platform/windows/ are inside the
# platform).
set(os_headers "unistd|fcntl|dirent|poll|signal|fnmatch|pthread|dlfcn|termios|sys/[a-z_]+|windows|winbase|winioctl|io|fileapi|processthreadsapi|shellapi|psapi|conio")
set(io_headers "cstdio|stdio|iostream|fstream|filesystem|thread|csignal")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations "")
foreach(entry IN LISTS folders)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 folder)
  list(GET entry 1 name)
  set(allowed "${allowed_${name}};${name}")
  # A folder's own files only: the folders inside it are checked on their own terms.
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.inc")
  if(name IN_LIST system_layers)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  endif()
  foreach(source IN LISTS sources)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    file(RELATIVE_PATH own "${SOURCE_DIR}/${folder}" "${source}")
    set(pure OFF)
    if(name IN_LIST pure_cores OR "${name}/${own}" IN_LIST pure_files)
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
      elseif(line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">/]+)[\">]" AND name IN_LIST program_folders
             AND NOT CMAKE_MATCH_1 STREQUAL library_public_header
             AND (line MATCHES "\"" OR CMAKE_MATCH_1 MATCHES "^adpcm_block"))
        # A quoted name without a folder, or any of the library's headers, from a program's
        # folder: the library's inside or its generated headers, which a program never sees.
        string(APPEND violations "  ${shown}: a program includes ${CMAKE_MATCH_1}, not the library's public header (${line})\n")
      elseif(line MATCHES "#[ \t]*include[ \t]*<(${os_headers})(\\.h)?>")
        if(NOT name IN_LIST system_layers)
          string(APPEND violations "  ${shown}: operating-system header outside lib/platform/ and programs/system/ (${line})\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(${io_headers})(\\.h)?>")
        if(pure)
          string(APPEND violations "  ${shown}: I/O header in a pure core (${line})\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# A source folder the list above does not name would escape the check.
set(listed lib/include)
foreach(entry IN LISTS folders)
  string(REGEX REPLACE "=.*" "" path "${entry}")
  list(APPEND listed "${path}")
endforeach()
file(GLOB_RECURSE every_source RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/lib/*.[ch]*"
     "${SOURCE_DIR}/programs/*.[ch]*" "${SOURCE_DIR}/tools/*.[ch]*")
foreach(source IN LISTS every_source)
  get_filename_component(place "${source}" DIRECTORY)
  if(NOT place IN_LIST listed AND NOT place MATCHES "^(lib/platform|programs/system|programs/cli)/")
    string(APPEND violations "  ${source}: in a folder the layering does not name\n")
  endif()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes that break the layering:\n${violations}")
endif()
message(STATUS "Layering holds in ${SOURCE_DIR}")
