// A plain IMA ADPCM block decoder for the encoder tests, written from the meaning of a code and
// the block layout alone (no shared code with the encoder), so that a misunderstanding in the
// encoder cannot cancel out against the same misunderstanding here.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/AdpcmFormat.h"

struct ReferenceChannel {
  std::int32_t startIndex = 0;
  std::vector<std::int32_t> predictors;  // predictors[0] is the raw header sample
  std::vector<std::uint32_t> codes;      // codes[t] moves predictors[t] to predictors[t + 1]
  std::vector<std::int32_t> indices;     // indices[t]: the index in force for codes[t]
  std::int32_t endIndex = 0;
};

// Decodes one block of `channels` channels carrying codeCount codes per channel.
inline std::vector<ReferenceChannel> DecodeReferenceBlock(const std::uint8_t* block, int channels,
                                                          int codeCount) {
  std::vector<ReferenceChannel> out(static_cast<std::size_t>(channels));
  for (int c = 0; c < channels; ++c) {
    const std::uint8_t* header = block + 4 * c;
    auto& ch = out[static_cast<std::size_t>(c)];
    ch.predictors.push_back(static_cast<std::int16_t>(header[0] | (header[1] << 8)));
    ch.startIndex = header[2] | (header[3] << 8);
    ch.endIndex = ch.startIndex;
  }
  for (int t = 0; t < codeCount; ++t) {
    for (int c = 0; c < channels; ++c) {
      auto& ch = out[static_cast<std::size_t>(c)];
      // Word k of channel c sits at 4 * channels + 4 * (k * channels + c); code j of the word
      // in byte j / 2, low nibble for even j.
      const int k = t / 8;
      const int j = t % 8;
      const std::uint8_t byte = block[4 * channels + 4 * (k * channels + c) + j / 2];
      const std::uint32_t code = (j % 2 == 0) ? (byte & 0x0Fu) : static_cast<std::uint32_t>(byte >> 4);
      const std::int32_t step = StepTable[static_cast<std::size_t>(ch.endIndex)];
      std::int32_t difference = step >> 3;
      if (code & 4) difference += step;
      if (code & 2) difference += step >> 1;
      if (code & 1) difference += step >> 2;
      const std::int32_t previous = ch.predictors.back();
      const std::int32_t next = (code & 8) ? previous - difference : previous + difference;
      ch.predictors.push_back(std::clamp(next, -32768, 32767));
      ch.codes.push_back(code);
      ch.indices.push_back(ch.endIndex);
      ch.endIndex = std::clamp(ch.endIndex + IndexTable[code], 0, 88);
    }
  }
  return out;
}
