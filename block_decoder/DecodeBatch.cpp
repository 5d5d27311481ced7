#include "block_decoder/DecodeBatch.h"

#include <array>

#include "block_decoder/DecodeBatchKernels.h"

namespace adpcm {

namespace {

using DecodeKernel = void (*)(const std::uint8_t* blocks, std::size_t blockCount,
                              std::int16_t* samples);

// The dispatch table: the kernel of each path at KernelPathIndex. A path this build has no kernel
// for keeps an empty entry; UsableKernelPath never gives such a path, since KernelPathSupported
// answers under the same test that left it out.
constexpr std::array<DecodeKernel, KernelPathCount> DecodeKernels = [] {
  std::array<DecodeKernel, KernelPathCount> table{};
  table[KernelPathIndex(KernelPath::Scalar)] = batch::DecodeBlocksScalar;
#if defined(ADPCM_X86_64_KERNELS)
  table[KernelPathIndex(KernelPath::Avx2)] = batch::DecodeBlocksAvx2;
  table[KernelPathIndex(KernelPath::Avx512)] = batch::DecodeBlocksAvx512;
#endif
#if defined(ADPCM_AARCH64_KERNELS)
  table[KernelPathIndex(KernelPath::Neon)] = batch::DecodeBlocksNeon;
#endif
  return table;
}();

}  // namespace

void DecodeBlocks(KernelPath path, const std::uint8_t* blocks, std::size_t blockCount,
                  std::int16_t* samples) {
  DecodeKernels[KernelPathIndex(UsableKernelPath(path))](blocks, blockCount, samples);
}

}  // namespace adpcm
