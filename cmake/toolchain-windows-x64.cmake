# Cross build for 64-bit Windows with Debian's mingw-w64 compiler, the posix thread model (the
# suite's threads are std::thread, which the win32 model lacks in GCC 12). The tests and the
# build-time tools run under wine through cmake/wine-run.sh.
#   cmake --preset windows-x64
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run-times and winpthreads linked in: the programs and the DLL start on a Windows
# machine with none of MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# GCC on Win64 does not align the stack beyond 16 bytes (its bug 54412), yet may spill AVX and
# AVX-512 values to the stack with aligned moves (vmovdqa, vmovaps), which then fault at random.
# The assembler writes every such move as its unaligned twin (binutils 2.38 or later), which is
# as fast on aligned data; the kernel tests run every vector path under wine to hold it.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
