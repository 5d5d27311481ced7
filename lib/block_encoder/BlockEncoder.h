// The IMA ADPCM block encoder: one piece of interleaved 16-bit PCM in, one block out.
//
// Pure computation on caller-owned buffers; it keeps nothing between calls. The step index of
// each channel runs on from block to block and belongs to the caller; the predictor restarts in
// every block from the raw sample 0 stored in the block's header.
#pragma once

#include <cstdint>

namespace adpcm {

// Encodes the piece of byteCount bytes at samples (frames of `channels` host-order samples,
// channel 0 first) into block and returns the number of block bytes written.
//
// With S = byteCount / (2 * channels) frames, n = S - 1 rounded up to a multiple of 8 codes are
// written per channel, so the encoder reads frames 0..n: n + 1 frames, one more than S when S is
// a multiple of 8. The caller guarantees that extra frame exists (the drivers keep a frame of
// zeros behind every piece). The block takes (n / 2 + 4) * channels bytes: 36 for a 128-byte
// mono piece, 72 for a 256-byte stereo piece. When S is below 2 only the headers are written.
//
// Preconditions: channels is 1 or 2; the step indices lie in 0..88. stepIndex0 (and stepIndex1
// when channels is 2) is read at the start and receives the index the block ends with;
// stepIndex1 is neither read nor written in mono.
std::int32_t EncodeBlock(std::int32_t byteCount, std::uint8_t* block, const std::int16_t* samples,
                         std::int32_t channels, std::int32_t& stepIndex0,
                         std::int32_t& stepIndex1);

}  // namespace adpcm
