# Cross build for 64-bit ARM Linux (aarch64) with Debian's cross compiler
# (g++-aarch64-linux-gnu), its programs and tests run under qemu user-mode emulation (qemu-user).
#
# The target's libraries live in Debian's cross sysroot /usr/aarch64-linux-gnu; qemu's -L points
# its loader there. Nothing of the build machine's own libraries or headers may leak into the
# target, so libraries, headers and packages are searched for in the sysroot only, programs
# (sox, the man checkers, cmake itself) on the build machine only.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# Debian's multiarch name, which also makes the install put libraries in lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(suite_arm64_sysroot /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${suite_arm64_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# try_run, add_test and gtest_discover_tests run target programs through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${suite_arm64_sysroot})
