// Whole blocks of one or two channels to interleaved frames, on the batch decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/KernelPath.h"

namespace adpcm_block::detail {

// Decodes blockCount blocks of `channels` (1 or 2) channels at blocks (file byte order, any
// alignment) into blockCount * 64 frames of host-order samples at frames, left and right
// interleaved in stereo. Every block is decoded as decode_mono decodes one: the header sample and
// the first 63 codes per channel. No allocation.
void DecodeFrames(KernelPath path, std::int32_t channels, const std::uint8_t* blocks,
                  std::size_t blockCount, std::int16_t* frames);

}  // namespace adpcm_block::detail
