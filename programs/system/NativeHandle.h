// An open file as the operating system names it, in a type that names no system: a descriptor on
// POSIX systems, a HANDLE on Windows, each held in an integer wide enough for either. Only the
// platform's own sources turn it back into the system's type.
#pragma once

#include <cstdint>

namespace adpcm::inline programs {

using NativeHandle = std::intptr_t;
// No open file: -1 is an invalid descriptor, and INVALID_HANDLE_VALUE on Windows.
constexpr NativeHandle NoHandle = -1;

}  // namespace adpcm::inline programs
