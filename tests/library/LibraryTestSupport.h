// Inputs and expected results for the library's tests. Expected blocks come from the serial
// EncodeBlock (test_signals::EncodeReference), expected samples from the plain reference decoder;
// neither shares code with the batch kernels the library runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "adpcm_block.h"
#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TestSignals.h"

namespace adpcm {

namespace library_tests {

inline constexpr std::size_t BlockFrames = FramesPerPiece;

inline constexpr adpcm_block_kernel AllKernels[] = {
    ADPCM_BLOCK_KERNEL_AUTO, ADPCM_BLOCK_KERNEL_SCALAR, ADPCM_BLOCK_KERNEL_AVX2,
    ADPCM_BLOCK_KERNEL_AVX512, ADPCM_BLOCK_KERNEL_NEON};

inline adpcm_block_options OptionsFor(adpcm_block_kernel kernel) {
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.kernel = kernel;
  return options;
}

// pieces * 64 frames of `channels` interleaved channels.
inline std::vector<std::int16_t> Signal(test_signals::Kind kind, std::size_t pieces, int channels,
                                        std::uint32_t seed) {
  auto left = test_signals::MakeChannel(kind, pieces, seed);
  if (channels == 1) return left;
  return test_signals::Interleave(left, test_signals::MakeChannel(kind, pieces, seed + 7));
}

// Samples as the bytes of a WAVE data chunk: little-endian, whatever the host.
inline std::vector<std::uint8_t> FileBytes(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    StoreU16LE(bytes.data() + 2 * i, static_cast<std::uint16_t>(samples[i]));
  }
  return bytes;
}

// The samples of data-chunk bytes, the last piece completed with zero bytes to 64 frames (so a
// lone odd byte is the low byte of a sample whose high byte is 0).
inline std::vector<std::int16_t> PaddedSamples(std::vector<std::uint8_t> bytes, int channels) {
  const std::size_t pieceBytes = BlockFrames * 2 * static_cast<std::size_t>(channels);
  bytes.resize((bytes.size() + pieceBytes - 1) / pieceBytes * pieceBytes, 0);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(LoadU16LE(bytes.data() + 2 * i));
  }
  return samples;
}

// What the serial encoder writes for pcm (whole pieces) from step index 0.
inline std::vector<std::uint8_t> ReferenceBlocks(const std::vector<std::int16_t>& pcm,
                                                 int channels) {
  const std::size_t pieces = pcm.size() / (BlockFrames * static_cast<std::size_t>(channels));
  return test_signals::EncodeReference(pcm.data(), pieces, channels, 0, 0).blocks;
}

// What the reference decoder makes of whole blocks: per block and channel the first 64 of its 65
// samples, interleaved in stereo.
inline std::vector<std::int16_t> ReferenceFrames(const std::vector<std::uint8_t>& blocks,
                                                 int channels) {
  std::vector<std::int16_t> frames;
  if (channels == 1) {
    const auto all = ReferenceDecodeMono(blocks, MonoBlockSize);
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i % SamplesPerBlock < BlockFrames) frames.push_back(all[i]);
    }
    return frames;
  }
  const auto both = ReferenceDecodeStereo(blocks);
  for (std::size_t i = 0; i < both[0].size(); ++i) {
    if (i % SamplesPerBlock < BlockFrames) {
      frames.push_back(both[0][i]);
      frames.push_back(both[1][i]);
    }
  }
  return frames;
}

}  // namespace library_tests

}  // namespace adpcm
