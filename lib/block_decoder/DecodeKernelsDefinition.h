// A decoder kernel file's side of the family (DecodeBatchKernels.h): the entry points of path P
// call the file's DecodePath<P>. Included only by kernel files, each of which ends with
//   template struct DecodeKernels<KernelPath::ItsPath>;
// so that the entry points of a path exist where its kernel file is built, and nowhere else.
#pragma once

#include "block_decoder/DecodeBatchKernels.h"

namespace adpcm {

namespace batch {

template <KernelPath P>
void DecodeKernels<P>::Blocks(const std::uint8_t* blocks, std::size_t blockCount,
                              std::int16_t* samples) {
  DecodePath<P>::Blocks(blocks, blockCount, samples);
}

template <KernelPath P>
void DecodeKernels<P>::StereoBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                                    std::int16_t* frames) {
  DecodePath<P>::StereoBlocks(blocks, blockCount, frames);
}

}  // namespace batch

}  // namespace adpcm
