// The instruction-set paths of the batch kernels, and which of them this processor can run.
//
// The build targets plain x86-64; the wider paths are compiled with function target attributes
// and chosen at run time, so one binary runs everywhere and uses what the processor offers.
// Every path gives byte-identical results; forcing one is only for tests and benchmarks.
#pragma once

#include <optional>
#include <string_view>

enum class KernelPath { Scalar, Avx2, Avx512 };

inline constexpr KernelPath AllKernelPaths[] = {KernelPath::Scalar, KernelPath::Avx2,
                                                KernelPath::Avx512};

inline bool KernelPathSupported(KernelPath path) {
#if defined(__x86_64__) || defined(__i386__)
  switch (path) {
    case KernelPath::Scalar:
      return true;
    case KernelPath::Avx2:
      return __builtin_cpu_supports("avx2") != 0;
    case KernelPath::Avx512:
      return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
             __builtin_cpu_supports("avx512vl") != 0;
  }
  return false;
#else
  return path == KernelPath::Scalar;
#endif
}

inline KernelPath BestKernelPath() {
  if (KernelPathSupported(KernelPath::Avx512)) return KernelPath::Avx512;
  if (KernelPathSupported(KernelPath::Avx2)) return KernelPath::Avx2;
  return KernelPath::Scalar;
}

inline std::string_view KernelPathName(KernelPath path) {
  switch (path) {
    case KernelPath::Scalar:
      return "scalar";
    case KernelPath::Avx2:
      return "avx2";
    case KernelPath::Avx512:
      return "avx512";
  }
  return "scalar";
}

inline std::optional<KernelPath> KernelPathFromName(std::string_view name) {
  for (const KernelPath path : AllKernelPaths) {
    if (KernelPathName(path) == name) return path;
  }
  return std::nullopt;
}
