// Whole blocks of one or two channels to interleaved frames, on the batch decoder: what the file
// decoder and the library's block calls and stream decoder decode with. Pure computation on
// caller-owned buffers, no platform header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/KernelPath.h"

namespace adpcm {

// Decodes blockCount blocks of `channels` (1 or 2) channels at blocks (file byte order, any
// alignment) into blockCount * 64 frames of host-order samples at frames, left and right
// interleaved in stereo. Every block, and in stereo each of its channels, is decoded as
// decode_mono decodes a block: the header sample and the first 63 codes. No allocation.
void DecodeFrames(KernelPath path, std::int32_t channels, const std::uint8_t* blocks,
                  std::size_t blockCount, std::int16_t* frames);

}  // namespace adpcm
