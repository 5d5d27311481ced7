// Inputs for the batch decoder's tests and benchmark: block corpora of several kinds, and the
// per-block serial decode that every batch path must match byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcm {

// Blocks of uniformly random bytes: every header bit pattern (step index bytes above 88, bits
// 24..31 set) and every nibble sequence, far from anything an encoder writes.
std::vector<std::uint8_t> RandomBlocks(std::size_t blockCount, std::uint32_t seed);

enum class Signal {
  Silence,  // all zero
  Sweep,    // a sine gliding from low to high frequency, near full scale
  Noise,    // uniformly random 16-bit samples
  Square,   // full-scale square wave, +32767 / -32768, so decoded samples overshoot and clamp
};

// The signal encoded by the suite's block encoder, step index carried from block to block as the
// encoder drivers do; blockCount * 64 frames, plus the one frame behind the last piece the encoder
// reads.
std::vector<std::uint8_t> EncodedBlocks(Signal signal, std::size_t blockCount, std::uint32_t seed);

// Decodes each block with a fresh DecoderState and one DecodeBlock call of 128 output and 36 input
// bytes: the reference the batch paths are held to.
std::vector<std::int16_t> ReferenceDecode(const std::uint8_t* blocks, std::size_t blockCount);

}  // namespace adpcm
