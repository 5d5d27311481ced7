// The one plain IMA ADPCM decoder of the tests, benchmarks and fuzzers, written from the meaning
// of a code and the block layout alone: step arithmetic and both clamps in 32 bits, no derived
// table and no 16-bit trick, no code shared with the encoder or the decoder under test, so that a
// misunderstanding there cannot cancel out against the same misunderstanding here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcm {

// The decoder state of one channel. Apply moves it by one 4-bit code.
struct ReferenceCoder {
  std::int32_t predictor = 0;
  std::int32_t index = 0;  // 0..88
  void Apply(std::uint32_t code);
};

// What one channel of one block decodes to, with the code and the index in force at every step.
struct ReferenceChannel {
  std::uint32_t headerHigh = 0;          // bits 16..31 of the header word, as written
  std::vector<std::int32_t> predictors;  // predictors[0] is the raw header sample
  std::vector<std::uint32_t> codes;      // codes[t] moves predictors[t] to predictors[t + 1]
  std::vector<std::int32_t> indices;     // indices[t]: the index in force for codes[t]
  std::int32_t endIndex = 0;
};

// Decodes the first codeCount codes per channel of one block of `channels` channels. The header's
// step index is bits 16..23, taken as 88 when it is above; bits 24..31 play no part.
std::vector<ReferenceChannel> DecodeReferenceBlock(const std::uint8_t* block, int channels,
                                                   int codeCount);

// Decodes every whole block of a mono block file of blockSize-byte blocks fully: the header
// sample, then one sample per nibble.
std::vector<std::int16_t> ReferenceDecodeMono(const std::vector<std::uint8_t>& blocks,
                                              std::size_t blockSize);

// The same for a stereo block file of 72-byte blocks: channel 0 and channel 1, 65 samples per
// block each.
std::vector<std::vector<std::int16_t>> ReferenceDecodeStereo(const std::vector<std::uint8_t>& blocks);

}  // namespace adpcm
