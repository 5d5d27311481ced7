#include "block_encoder/BlockEncoder.h"

#include <cstddef>

#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"

namespace adpcm {

namespace {

static_assert(CodeSignBit == 8 && CodeStepBit == 4 && CodeHalfStepBit == 2 &&
              CodeQuarterStepBit == 1);

// The coding state of one channel within one block. The predictor is always the value a
// decoder reconstructs from the codes written so far, so both sides stay in step without any
// correction term in the stream.
struct ChannelCoder {
  std::int32_t predictor;
  std::int32_t stepIndex;  // 0..MaxStepIndex at every point
};

// Quantises the move from the predictor to sample and advances the channel exactly as a decoder
// will when it reads the returned code. All arithmetic is signed 32-bit: the difference of two
// 16-bit values and the partial sums below cannot overflow it.
inline std::uint32_t EncodeSample(std::int32_t sample, ChannelCoder& coder) {
  const std::int32_t step = StepTable[static_cast<std::size_t>(coder.stepIndex)];
  std::int32_t difference = sample - coder.predictor;
  std::uint32_t code = 0;
  if (difference < 0) {  // a difference of 0 codes as positive
    code = CodeSignBit;
    difference = -difference;
  }
  // Greedy choice of the largest magnitude level not above the difference; what is left over is
  // the quantisation error, which the new predictor subtracts back out of the sample.
  if (difference >= step) {
    code |= CodeStepBit;
    difference -= step;
  }
  if (difference >= (step >> 1)) {
    code |= CodeHalfStepBit;
    difference -= step >> 1;
  }
  if (difference >= (step >> 2)) {
    code |= CodeQuarterStepBit;
    difference -= step >> 2;
  }
  // sample -/+ the left-over equals predictor +/- (levels chosen + step / 8): the decoder's
  // reconstruction, reached without recomputing the levels.
  std::int32_t predictor = (code & CodeSignBit) != 0 ? sample + difference - (step >> 3)
                                                      : sample - difference + (step >> 3);
  // The predictor is clamped before the index moves: the step used above is always the one of
  // the index before this sample.
  if (predictor < SampleMin) predictor = SampleMin;
  if (predictor > SampleMax) predictor = SampleMax;
  coder.predictor = predictor;

  std::int32_t index = coder.stepIndex + IndexTable[code];
  if (index < 0) index = 0;
  if (index > MaxStepIndex) index = MaxStepIndex;
  coder.stepIndex = index;
  return code;
}

}  // namespace

std::int32_t EncodeBlock(std::int32_t byteCount, std::uint8_t* block, const std::int16_t* samples,
                         std::int32_t channels, std::int32_t& stepIndex0,
                         std::int32_t& stepIndex1) {
  const std::int32_t frameCount = byteCount / (BytesPerSample * channels);
  // Codes per channel: frameCount - 1 rounded up to whole data words (0 when frameCount < 2).
  const std::int32_t codeCount = (frameCount + CodesPerWord - 2) / CodesPerWord * CodesPerWord;
  const std::int32_t wordCount = codeCount / CodesPerWord;
  const auto frameStride = static_cast<std::ptrdiff_t>(channels);

  ChannelCoder coders[MaxChannels];
  std::int32_t* const stepIndices[MaxChannels] = {&stepIndex0, &stepIndex1};

  // Headers: raw sample 0 in the low half, the starting step index in the high half.
  std::uint8_t* out = block;
  for (std::int32_t c = 0; c < channels; ++c) {
    const std::int16_t first = samples[c];
    coders[c] = ChannelCoder{first, *stepIndices[c]};
    StoreU32LE(out, (static_cast<std::uint32_t>(coders[c].stepIndex) << HeaderStepShift) |
                        static_cast<std::uint16_t>(first));
    out += HeaderWordBytes;
  }

  // Data words: eight codes of one channel per word, the channels' words alternating. Code j of
  // a word sits in bits 4j..4j+3, so the earlier sample of each byte takes its low nibble.
  const std::int16_t* wordStart = samples + frameStride;  // frame 1: the first coded sample
  for (std::int32_t k = 0; k < wordCount; ++k) {
    for (std::int32_t c = 0; c < channels; ++c) {
      const std::int16_t* sample = wordStart + c;
      std::uint32_t word = 0;
      for (unsigned j = 0; j < CodesPerWord; ++j) {
        word |= EncodeSample(*sample, coders[c]) << (CodeBits * j);
        sample += frameStride;
      }
      StoreU32LE(out, word);
      out += DataWordBytes;
    }
    wordStart += frameStride * CodesPerWord;
  }

  for (std::int32_t c = 0; c < channels; ++c) *stepIndices[c] = coders[c].stepIndex;
  return static_cast<std::int32_t>(out - block);
}

}  // namespace adpcm
