// The library's public kernel option and the suite's kernel paths, both ways; the pairs are the
// kernel registry's (common/KernelPath.h), which gives every path its option.
#pragma once

#include <optional>

#include "adpcm_block.h"
#include "common/KernelPath.h"

namespace adpcm::library {

// The option that asks for exactly this path.
constexpr adpcm_block_kernel KernelOptionFor(KernelPath path) {
  for (const KernelPathDescriptor& entry : KernelPaths) {
    if (entry.path == path) return entry.option;
  }
  return ADPCM_BLOCK_KERNEL_AUTO;
}

// The path an option other than ADPCM_BLOCK_KERNEL_AUTO names; nothing for a value that is no
// option. The options struct holds the option as an int, so that its size never depends on the
// enum's.
constexpr std::optional<KernelPath> KernelPathFor(int option) {
  for (const KernelPathDescriptor& entry : KernelPaths) {
    if (entry.option == option) return entry.path;
  }
  return std::nullopt;
}

}  // namespace adpcm::library
