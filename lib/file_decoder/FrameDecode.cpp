/*
 * Picks the batch decoder by channel count: 1 takes the mono decoder, any other count the stereo
 * one.
 */
#include "file_decoder/FrameDecode.h"

#include "block_decoder/DecodeBatch.h"

namespace adpcm {

void DecodeFrames(KernelPath path, std::int32_t channels, const std::uint8_t* blocks,
                  std::size_t blockCount, std::int16_t* frames) {
  if (channels == 1) {
    DecodeBlocks(path, blocks, blockCount, frames);
  } else {
    DecodeStereoBlocks(path, blocks, blockCount, frames);
  }
}

}  // namespace adpcm
