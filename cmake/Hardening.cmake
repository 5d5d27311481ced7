# The hardening that Debian gives its own programs, for every optimised build of the suite: the
# programs read files from anywhere, so a stack overrun must stop the process, known-size buffer
# writes are checked (_FORTIFY_SOURCE, which needs optimisation), the stack grows in probed steps,
# indirect branches land on marked targets (x86-64, AArch64), and every relocation is resolved and
# made read-only before main. The benchmarks show no measurable cost (README, Performance).
#
# A packager's own flags win: CMake takes CXXFLAGS and LDFLAGS from the environment on the first
# configure (`dpkg-buildflags --get CXXFLAGS` and `--get CPPFLAGS` together), and a
# _FORTIFY_SOURCE level already there is kept rather than defined a second time. The sanitizer and
# fuzzing builds leave it out: they bring checks of their own, and their libraries intercept the
# plain C functions that fortification would rename.

if(ADPCM_BLOCK_HARDENING AND NOT ADPCM_BLOCK_SANITIZE AND NOT ADPCM_BLOCK_TSAN AND NOT ADPCM_BLOCK_FUZZ)
  include(CheckCXXCompilerFlag)
  set(suite_hardening_flags -fstack-protector-strong)
  # Windows probes every stack page itself (__chkstk), and MinGW's GCC 12 fails with an internal
  # error on some functions when asked to probe too.
  if(NOT WIN32)
    list(APPEND suite_hardening_flags -fstack-clash-protection)
  endif()
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    list(APPEND suite_hardening_flags -fcf-protection)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    # AArch64's counterpart: return addresses signed (PAC), indirect branches land on BTI marks.
    list(APPEND suite_hardening_flags -mbranch-protection=standard)
  endif()
  foreach(flag IN LISTS suite_hardening_flags)
    string(MAKE_C_IDENTIFIER "suite_has${flag}" result)
    check_cxx_compiler_flag(${flag} ${result})
    if(${result})
      add_compile_options(${flag})
    endif()
  endforeach()

  if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  endif()

  if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_link_options(LINKER:-z,relro LINKER:-z,now)
  endif()
  # MinGW keeps the stack protector's guard and the checked copies of _FORTIFY_SOURCE in libssp,
  # which its driver does not add by itself. Its archive file is named, not -lssp, which finds the
  # DLL's import library first: so no DLL to ship, neither with our programs nor with a program
  # that links libadpcm-block.a, whose interface carries this on.
  if(MINGW)
    link_libraries(-l:libssp.a)
  endif()
endif()
