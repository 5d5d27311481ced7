// The registry of the batch kernels' instruction-set paths: one descriptor per path, and
// everything about paths derived from it (which of them this processor runs, the one step-down
// rule, names, the library's public option, and each kernel family's dispatch table).
//
// The build targets plain x86-64; the wider paths are compiled with function target attributes
// and chosen at run time, so one binary runs everywhere and uses what the processor offers. On
// AArch64 NEON is part of the base instruction set, so its path needs no attribute and no test.
// Every path gives byte-identical results; forcing one is only for tests and benchmarks.
//
// A new path is one enumerator after the ones below (no existing value changes: the public
// option map and the tests hold them), one descriptor in KernelPaths, and its kernel files, each
// of which instantiates its family's entry points for the path (see KernelTable below). A new
// instruction-set family of paths is, besides, one kernel set in common/CMakeLists.txt and one
// processor test here.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

#include "adpcm_block.h"

// Which kernel sets this build compiles is decided once, by CMake from the target processor
// (common/CMakeLists.txt), and handed to every target that sees this header as 0 or 1. A path of
// a set the build lacks has no kernel files, so no dispatch table names it and it never runs.
#if !defined(ADPCM_KERNELS_X86_64) || !defined(ADPCM_KERNELS_AARCH64)
#error "the build names the kernel sets it compiles (common/CMakeLists.txt)"
#endif

namespace adpcm {

enum class KernelPath { Scalar, Avx2, Avx512, Neon };

namespace kernel_set {

inline constexpr bool X86_64 = ADPCM_KERNELS_X86_64 != 0;
inline constexpr bool Aarch64 = ADPCM_KERNELS_AARCH64 != 0;

// The processor tests, asked only of a path whose kernels the build has.
inline bool Always() { return true; }
#if ADPCM_KERNELS_X86_64
inline bool HasAvx2() { return __builtin_cpu_supports("avx2") != 0; }
inline bool HasAvx512() {
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vl") != 0;
}
#else
inline bool HasAvx2() { return false; }
inline bool HasAvx512() { return false; }
#endif

}  // namespace kernel_set

struct KernelPathDescriptor {
  KernelPath path;
  std::string_view name;        // for the environment setting, tests and benchmarks
  KernelPath narrower;          // the next path of the same family; Scalar ends every chain
  adpcm_block_kernel option;    // the public option that asks for exactly this path
  bool built;                   // the build compiles the path's kernel files
  bool (*processorRuns)();      // whether this processor runs the path; asked only when built
};

// Listed by enum value. Each family of paths is listed narrowest first, and each path steps down
// to the one before it in its family.
inline constexpr KernelPathDescriptor KernelPaths[] = {
    {KernelPath::Scalar, "scalar", KernelPath::Scalar, ADPCM_BLOCK_KERNEL_SCALAR, true,
     kernel_set::Always},
    {KernelPath::Avx2, "avx2", KernelPath::Scalar, ADPCM_BLOCK_KERNEL_AVX2, kernel_set::X86_64,
     kernel_set::HasAvx2},
    {KernelPath::Avx512, "avx512", KernelPath::Avx2, ADPCM_BLOCK_KERNEL_AVX512, kernel_set::X86_64,
     kernel_set::HasAvx512},
    {KernelPath::Neon, "neon", KernelPath::Scalar, ADPCM_BLOCK_KERNEL_NEON, kernel_set::Aarch64,
     kernel_set::Always},
};
inline constexpr std::size_t KernelPathCount = std::size(KernelPaths);

// A path's place in KernelPaths and in every dispatch table: its enum value.
inline constexpr std::size_t KernelPathIndex(KernelPath path) {
  return static_cast<std::size_t>(path);
}

inline constexpr std::array<KernelPath, KernelPathCount> AllKernelPaths = [] {
  std::array<KernelPath, KernelPathCount> paths{};
  for (std::size_t i = 0; i < KernelPathCount; ++i) paths[i] = KernelPaths[i].path;
  return paths;
}();

// The descriptor of a path; a value outside the enum reads as Scalar's, which every processor runs.
inline constexpr const KernelPathDescriptor& DescriptorOf(KernelPath path) {
  const std::size_t index = KernelPathIndex(path);
  return KernelPaths[index < KernelPathCount ? index : KernelPathIndex(KernelPath::Scalar)];
}

constexpr bool KernelPathsAreConsistent() {
  for (std::size_t i = 0; i < KernelPathCount; ++i) {
    const KernelPathDescriptor& path = KernelPaths[i];
    if (KernelPathIndex(path.path) != i) return false;  // listed by value
    if (path.option == ADPCM_BLOCK_KERNEL_AUTO) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (KernelPaths[j].name == path.name || KernelPaths[j].option == path.option) return false;
    }
    // Chains only ever step to a path listed earlier, so every one ends on Scalar, and a path
    // steps down within what the build has.
    if (path.path == KernelPath::Scalar ? path.narrower != KernelPath::Scalar
                                        : KernelPathIndex(path.narrower) >= i) {
      return false;
    }
    if (path.built && !DescriptorOf(path.narrower).built) return false;
  }
  return KernelPaths[KernelPathIndex(KernelPath::Scalar)].built;
}
static_assert(KernelPathsAreConsistent(),
              "KernelPaths lists every path once, by value, with its own name and option, "
              "stepping down to earlier paths and ending on Scalar, which every build has");

inline bool KernelPathSupported(KernelPath path) {
  const std::size_t index = KernelPathIndex(path);
  if (index >= KernelPathCount) return false;
  return KernelPaths[index].built && KernelPaths[index].processorRuns();
}

// The next narrower path of the same instruction-set family; Scalar, which every processor runs,
// ends every chain. A value outside the enum goes straight to Scalar.
inline constexpr KernelPath NarrowerKernelPath(KernelPath path) {
  return DescriptorOf(path).narrower;
}

// The one step-down rule: a path the processor lacks gives the widest path below it that it has.
// Both batch coders take any path through this, so a forced path never faults.
inline KernelPath UsableKernelPath(KernelPath asked) {
  KernelPath path = asked;
  while (!KernelPathSupported(path)) path = NarrowerKernelPath(path);
  return path;
}

// The heads of the build's chains: the built paths that no other built path steps down to.
constexpr bool IsChainHead(const KernelPathDescriptor& path) {
  if (!path.built) return false;
  for (const KernelPathDescriptor& other : KernelPaths) {
    if (other.built && other.path != path.path && other.narrower == path.path) return false;
  }
  return true;
}
constexpr std::size_t ChainHeads() {
  std::size_t heads = 0;
  for (const KernelPathDescriptor& path : KernelPaths) {
    if (IsChainHead(path)) ++heads;
  }
  return heads;
}
static_assert(ChainHeads() == 1, "a build compiles one chain of paths, so one of them is widest");

// The widest path of this build, whether or not this processor has it.
inline constexpr KernelPath WidestKernelPath = [] {
  for (const KernelPathDescriptor& path : KernelPaths) {
    if (IsChainHead(path)) return path.path;
  }
  return KernelPath::Scalar;
}();

inline KernelPath BestKernelPath() { return UsableKernelPath(WidestKernelPath); }

inline constexpr std::string_view KernelPathName(KernelPath path) { return DescriptorOf(path).name; }

inline constexpr std::optional<KernelPath> KernelPathFromName(std::string_view name) {
  for (const KernelPathDescriptor& path : KernelPaths) {
    if (path.name == name) return path.path;
  }
  return std::nullopt;
}

// A kernel family's dispatch table: Family::On<P>() for every path this build compiles, at
// KernelPathIndex, and an empty entry for a path it lacks (UsableKernelPath never gives one).
//
// A family is a type with an Entry (its entry points on one path, default-constructible as
// empty) and a `template <KernelPath P> static constexpr Entry On()` that names path P's entry
// points. Those are declared for every path in the family's header and defined by P's kernel
// file alone, by an explicit instantiation; On<P> is instantiated here only for a built path, so
// a path without kernel files is never named.
template <class Family, std::size_t I>
constexpr typename Family::Entry KernelEntryAt() {
  if constexpr (KernelPaths[I].built) {
    return Family::template On<KernelPaths[I].path>();
  } else {
    return typename Family::Entry{};
  }
}

template <class Family>
constexpr std::array<typename Family::Entry, KernelPathCount> KernelTable() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<typename Family::Entry, KernelPathCount>{KernelEntryAt<Family, I>()...};
  }(std::make_index_sequence<KernelPathCount>{});
}

}  // namespace adpcm
