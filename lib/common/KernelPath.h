// The instruction-set paths of the batch kernels, which of them this processor can run, and the
// one rule for a path it cannot run.
//
// The build targets plain x86-64; the wider paths are compiled with function target attributes
// and chosen at run time, so one binary runs everywhere and uses what the processor offers. On
// AArch64 NEON is part of the base instruction set, so its path needs no attribute and no test.
// Every path gives byte-identical results; forcing one is only for tests and benchmarks.
//
// A path for another processor family is one more enumerator after the ones below, so that no
// existing value changes, and one more entry in AllKernelPaths; one more case in
// KernelPathSupported, NarrowerKernelPath, KernelPathName and WidestKernelPath; and one more entry
// in each batch coder's dispatch table. Neon (64-bit ARM) came that way, after the AVX paths.
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>

namespace adpcm {

enum class KernelPath { Scalar, Avx2, Avx512, Neon };

inline constexpr KernelPath AllKernelPaths[] = {KernelPath::Scalar, KernelPath::Avx2,
                                                KernelPath::Avx512, KernelPath::Neon};
inline constexpr std::size_t KernelPathCount = std::size(AllKernelPaths);

// A path's place in a dispatch table: its enum value, which AllKernelPaths lists in order.
inline constexpr std::size_t KernelPathIndex(KernelPath path) {
  return static_cast<std::size_t>(path);
}
constexpr bool KernelPathsListedInOrder() {
  for (std::size_t i = 0; i < KernelPathCount; ++i) {
    if (KernelPathIndex(AllKernelPaths[i]) != i) return false;
  }
  return true;
}
static_assert(KernelPathsListedInOrder(), "AllKernelPaths lists every path once, by its value");

// The AVX kernels are compiled for x86-64 only, the NEON kernels for AArch64 only (block_encoder/
// and block_decoder/ build their files by CMake's target processor, and these are the same tests
// in the compiler's terms). A path whose kernels this build lacks is never supported.
#if defined(__x86_64__)
#define ADPCM_X86_64_KERNELS 1
#endif
#if defined(__aarch64__)
#define ADPCM_AARCH64_KERNELS 1
#endif

inline bool KernelPathSupported(KernelPath path) {
  switch (path) {
    case KernelPath::Scalar:
      return true;
#if defined(ADPCM_X86_64_KERNELS)
    case KernelPath::Avx2:
      return __builtin_cpu_supports("avx2") != 0;
    case KernelPath::Avx512:
      return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
             __builtin_cpu_supports("avx512vl") != 0;
#else
    case KernelPath::Avx2:
    case KernelPath::Avx512:
      return false;
#endif
    case KernelPath::Neon:
#if defined(ADPCM_AARCH64_KERNELS)
      return true;
#else
      return false;
#endif
  }
  return false;
}

// The next narrower path of the same instruction-set family; Scalar, which every processor runs,
// ends every chain (NEON's chain is NEON, then Scalar). A value outside the enum goes straight to
// Scalar.
inline constexpr KernelPath NarrowerKernelPath(KernelPath path) {
  switch (path) {
    case KernelPath::Avx512:
      return KernelPath::Avx2;
    case KernelPath::Avx2:
    case KernelPath::Neon:
    case KernelPath::Scalar:
      break;
  }
  return KernelPath::Scalar;
}

// The one step-down rule: a path the processor lacks gives the widest path below it that it has.
// Both batch coders take any path through this, so a forced path never faults.
inline KernelPath UsableKernelPath(KernelPath asked) {
  KernelPath path = asked;
  while (!KernelPathSupported(path)) path = NarrowerKernelPath(path);
  return path;
}

// The widest path of this processor family, whether or not this processor has it.
#if defined(ADPCM_X86_64_KERNELS)
inline constexpr KernelPath WidestKernelPath = KernelPath::Avx512;
#elif defined(ADPCM_AARCH64_KERNELS)
inline constexpr KernelPath WidestKernelPath = KernelPath::Neon;
#else
inline constexpr KernelPath WidestKernelPath = KernelPath::Scalar;
#endif

inline KernelPath BestKernelPath() { return UsableKernelPath(WidestKernelPath); }

inline std::string_view KernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::Scalar:
      return "scalar";
    case KernelPath::Avx2:
      return "avx2";
    case KernelPath::Avx512:
      return "avx512";
    case KernelPath::Neon:
      return "neon";
  }
  return "scalar";
}

inline std::optional<KernelPath> KernelPathFromName(std::string_view name) {
  for (const KernelPath path : AllKernelPaths) {
    if (KernelPathName(path) == name) return path;
  }
  return std::nullopt;
}

}  // namespace adpcm
