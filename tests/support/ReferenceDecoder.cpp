/*
 * A self-contained IMA ADPCM decoder. ReferenceCoder::Apply moves one channel's predictor and step
 * index by a single code. DecodeReferenceBlock reads each channel's 4-byte header, then walks the
 * interleaved code words, recording every code, the index it used, and the predictor after it. The
 * mono and stereo helpers cut a block file into whole blocks and flatten the predictors into
 * samples.
 */
#include "tests/support/ReferenceDecoder.h"

#include <algorithm>

#include "common/AdpcmFormat.h"

namespace adpcm {

void ReferenceCoder::Apply(std::uint32_t code) {
  const std::int32_t step = StepTable[static_cast<std::size_t>(index)];
  // The magnitude is step/8 plus step, step/2 and step/4 for bits 2, 1 and 0; with step 7 and code
  // 7 that is 0 + 7 + 3 + 1 = 11.
  std::int32_t difference = step >> 3;
  if ((code & 4) != 0) difference += step;
  if ((code & 2) != 0) difference += step >> 1;
  if ((code & 1) != 0) difference += step >> 2;
  predictor = std::clamp((code & 8) != 0 ? predictor - difference : predictor + difference,
                         -32768, 32767);
  // The index clamp to 0..MaxStepIndex comes after the move, so the table can push below 0 or
  // above the top.
  index = std::clamp(index + IndexTable[code & 0xF], 0, MaxStepIndex);
}

std::vector<ReferenceChannel> DecodeReferenceBlock(const std::uint8_t* block, int channels,
                                                   int codeCount) {
  const auto channelCount = static_cast<std::size_t>(channels);
  std::vector<ReferenceChannel> out(channelCount);
  std::vector<ReferenceCoder> coders(channelCount);
  for (std::size_t c = 0; c < channelCount; ++c) {
    const std::uint8_t* header = block + 4 * c;
    // Bytes 2 and 3 are kept as written; only byte 2 drives decoding, capped at MaxStepIndex.
    out[c].headerHigh = static_cast<std::uint32_t>(header[2] | (header[3] << 8));
    coders[c].predictor = static_cast<std::int16_t>(header[0] | (header[1] << 8));
    coders[c].index = std::min<std::int32_t>(header[2], MaxStepIndex);
    out[c].predictors.push_back(coders[c].predictor);
  }
  for (int t = 0; t < codeCount; ++t) {
    for (std::size_t c = 0; c < channelCount; ++c) {
      // Word k of channel c sits at 4 * channels + 4 * (k * channels + c); code j of the word in
      // byte j / 2, the low nibble for even j.
      const auto k = static_cast<std::size_t>(t / 8);
      // For a stereo block, t = 9 and c = 1 give k = 1 and j = 1: byte 8 + 4 * 3 + 0 = 20, high
      // nibble.
      const auto j = static_cast<std::size_t>(t % 8);
      const std::uint8_t byte = block[4 * channelCount + 4 * (k * channelCount + c) + j / 2];
      const std::uint32_t code = j % 2 == 0 ? byte & 0x0Fu : static_cast<std::uint32_t>(byte >> 4);
      out[c].codes.push_back(code);
      // The index is recorded before Apply, so indices[t] is the one codes[t] was decoded with.
      out[c].indices.push_back(coders[c].index);
      coders[c].Apply(code);
      out[c].predictors.push_back(coders[c].predictor);
    }
  }
  for (std::size_t c = 0; c < channelCount; ++c) out[c].endIndex = coders[c].index;
  return out;
}

std::vector<std::int16_t> ReferenceDecodeMono(const std::vector<std::uint8_t>& blocks,
                                              std::size_t blockSize) {
  // Eight codes per 4-byte word after the 4-byte header: a 36-byte block gives 64 codes, so 65
  // samples with the header sample. A trailing partial block is skipped by the loop.
  const auto codeCount = static_cast<int>((blockSize - 4) / 4 * 8);
  std::vector<std::int16_t> out;
  for (std::size_t at = 0; at + blockSize <= blocks.size(); at += blockSize) {
    const auto decoded = DecodeReferenceBlock(blocks.data() + at, 1, codeCount);
    for (const std::int32_t p : decoded[0].predictors) out.push_back(static_cast<std::int16_t>(p));
  }
  return out;
}

std::vector<std::vector<std::int16_t>> ReferenceDecodeStereo(const std::vector<std::uint8_t>& blocks) {
  // 8 header bytes plus 8 words per channel, so 64 codes and 65 samples per channel.
  constexpr std::size_t BlockSize = 72;
  std::vector<std::vector<std::int16_t>> channels(2);
  for (std::size_t at = 0; at + BlockSize <= blocks.size(); at += BlockSize) {
    const auto decoded = DecodeReferenceBlock(blocks.data() + at, 2, 64);
    for (std::size_t c = 0; c < 2; ++c) {
      for (const std::int32_t p : decoded[c].predictors) {
        channels[c].push_back(static_cast<std::int16_t>(p));
      }
    }
  }
  return channels;
}

}  // namespace adpcm
