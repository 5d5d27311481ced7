// The one table between the suite's kernel paths and the library's public kernel option: the
// option a program passes for a path it chose, and the path an option asks for.
#pragma once

#include <optional>

#include "adpcm_block.h"
#include "common/KernelPath.h"

namespace adpcm::library {

struct KernelOptionName {
  KernelPath path;
  adpcm_block_kernel option;
};

inline constexpr KernelOptionName KernelOptions[] = {
    {KernelPath::Scalar, ADPCM_BLOCK_KERNEL_SCALAR},
    {KernelPath::Avx2, ADPCM_BLOCK_KERNEL_AVX2},
    {KernelPath::Avx512, ADPCM_BLOCK_KERNEL_AVX512},
    {KernelPath::Neon, ADPCM_BLOCK_KERNEL_NEON},
};
static_assert(std::size(KernelOptions) == KernelPathCount, "every kernel path has its option");

// The option that asks for exactly this path.
constexpr adpcm_block_kernel KernelOptionFor(KernelPath path) {
  for (const KernelOptionName& entry : KernelOptions) {
    if (entry.path == path) return entry.option;
  }
  return ADPCM_BLOCK_KERNEL_AUTO;
}

// The path an option other than ADPCM_BLOCK_KERNEL_AUTO names; nothing for a value that is no
// option. The options struct holds the option as an int, so that its size never depends on the
// enum's.
constexpr std::optional<KernelPath> KernelPathFor(int option) {
  for (const KernelOptionName& entry : KernelOptions) {
    if (entry.option == option) return entry.path;
  }
  return std::nullopt;
}

}  // namespace adpcm::library
