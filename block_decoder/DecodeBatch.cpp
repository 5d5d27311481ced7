#include "block_decoder/DecodeBatch.h"

#include "block_decoder/DecodeBatchKernels.h"

void DecodeBlocks(KernelPath path, const std::uint8_t* blocks, std::size_t blockCount,
                  std::int16_t* samples) {
  // A forced path the processor lacks steps down rather than faulting: the caller asked for a
  // result, and every path gives the same one.
  if (path == KernelPath::Avx512 && !KernelPathSupported(KernelPath::Avx512)) path = KernelPath::Avx2;
  if (path == KernelPath::Avx2 && !KernelPathSupported(KernelPath::Avx2)) path = KernelPath::Scalar;
  switch (path) {
    case KernelPath::Avx512:
      DecodeBlocksAvx512(blocks, blockCount, samples);
      return;
    case KernelPath::Avx2:
      DecodeBlocksAvx2(blocks, blockCount, samples);
      return;
    case KernelPath::Scalar:
      break;
  }
  DecodeBlocksScalar(blocks, blockCount, samples);
}
