// The batch decoder of decode_mono and decode_stereo: many independent 36-byte mono or 72-byte
// stereo blocks in one call.
//
// Every block is decoded exactly as a fresh DecoderState (BlockSize 36, both counts 0) and one
// DecodeBlock call with 128 output bytes and 36 input bytes would decode it: the header sample
// (bits 0..15 of the first little-endian word), then the samples of the first 63 nibbles. The
// 64th nibble is never decoded, because the output area of 64 samples is full before it. A header
// step index (bits 16..23) above 88 counts as 88; bits 24..31 are ignored.
//
// Each channel of a stereo block decodes exactly as the mono block made of its header word and
// its eight data words would (channel c's header word at 4c, its data word k at 8 + 8k + 4c).
//
// Blocks carry their own predictor and step index, so the kernels decode many at once, one block
// (or one channel of a stereo block) per vector lane. All paths write byte-identical samples.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"

namespace adpcm {

// Samples one 36-byte mono block decodes to: the header sample plus 63 nibbles.
inline constexpr int BatchSamplesPerBlock = FramesPerPiece;
inline constexpr int BatchNibblesPerBlock = BatchSamplesPerBlock - 1;
static_assert(BatchSamplesPerBlock * BytesPerSample == PieceSizeFor(1));
static_assert(BatchNibblesPerBlock < (MonoBlockSize - HeaderWordBytes) / DataWordBytes * CodesPerWord,
              "the output of a block fills up before its last nibble");

// Decodes blockCount blocks of MonoBlockSize bytes each (bytes in file order, any alignment) into
// BatchSamplesPerBlock samples each, written back to back at samples (any 2-byte alignment).
// Reads exactly blockCount * 36 bytes and writes exactly blockCount * 64 samples.
// Any path may be asked for: one the processor lacks steps down by UsableKernelPath, so a forced
// path never faults.
void DecodeBlocks(KernelPath path, const std::uint8_t* blocks, std::size_t blockCount,
                  std::int16_t* samples);

// The same with the widest path this processor offers.
inline void DecodeBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                         std::int16_t* samples) {
  DecodeBlocks(BestKernelPath(), blocks, blockCount, samples);
}

// Decodes blockCount stereo blocks of StereoBlockSize bytes each (file order, any alignment) into
// BatchSamplesPerBlock frames each, left and right interleaved, written back to back at frames
// (any 2-byte alignment). Reads exactly blockCount * 72 bytes and writes exactly
// blockCount * 128 samples. Paths step down as in DecodeBlocks.
void DecodeStereoBlocks(KernelPath path, const std::uint8_t* blocks, std::size_t blockCount,
                        std::int16_t* frames);

// The same by the generic route, on any path: each channel gathered into a mono block, decoded
// by DecodeBlocks, the samples interleaved. DecodeStereoBlocks takes it on the scalar path; the
// benchmark sets it against the stereo kernels.
void DecodeStereoBlocksByChannel(KernelPath path, const std::uint8_t* blocks,
                                 std::size_t blockCount, std::int16_t* frames);

}  // namespace adpcm
