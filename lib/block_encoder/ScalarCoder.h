// The branch-free scalar coder shared by the serial fall-back, the fix-up and the portable
// speculative path: the quantiser of EncodeBlock written so that a whole block of several
// independent chains runs without a data-dependent branch.
//
// A chain is one channel of one block: the predictor starts at the block's raw sample 0, the step
// index comes from outside. Chains never interact, so running several in lockstep only lets the
// processor overlap their long serial dependencies (index -> step -> code -> index).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"

namespace adpcm {

namespace batch {

inline constexpr std::int32_t CodesPerBlock = FramesPerPiece;  // frames 1..63 and the zero frame
inline constexpr std::int32_t WordsPerChain = CodesPerBlock / CodesPerWord;

static_assert(WordsPerChain == 8);
static_assert(BlockSizeFor(1) == HeaderWordBytes + WordsPerChain * DataWordBytes,
              "a mono block is one header word and the words of one chain");

// The step table widened once, so the coder indexes 32-bit values like the vector paths do.
inline constexpr std::array<std::int32_t, StepCount> StepTable32 = [] {
  std::array<std::int32_t, StepCount> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = StepTable[i];
  return table;
}();

// Index move by code magnitude (the sign bit does not change it): the vector paths use the same
// eight entries with a permute.
inline constexpr std::array<std::int32_t, CodesPerWord> IndexDeltaByMagnitude = {
    IndexTable[0], IndexTable[1], IndexTable[2], IndexTable[3],
    IndexTable[4], IndexTable[5], IndexTable[6], IndexTable[7]};
static_assert(IndexTable[CodeSignBit | 5] == IndexDeltaByMagnitude[5]);

// The coding state of one chain between samples. step is StepTable[stepIndex], kept so that
// the table load of the next sample is not on the chain's critical path.
struct ChainState {
  std::int32_t predictor;
  std::int32_t stepIndex;
  std::int32_t step;
};

// bit (0 or 1) ? ifSet : ifClear, written with a mask: compilers turn a plain conditional of
// this shape into a branch as often as into a conditional move.
inline std::int32_t Select(std::int32_t bit, std::int32_t ifSet, std::int32_t ifClear) {
  return ifClear ^ ((ifSet ^ ifClear) & -bit);
}

inline std::int32_t StepOf(std::int32_t index) {
  return StepTable32[static_cast<std::size_t>(index)];
}

// How a chain finds its next step. Lookahead loads the steps of all five indices the sample can
// move to before the code is known and then selects one: shortest latency, for a lone chain (the
// fall-back and the fix-up). Lean looks the step up after the code: fewer operations, for many
// chains in lockstep, where throughput and not latency is the limit.
enum class NextStep { Lookahead, Lean };

// Codes one sample exactly as EncodeBlock's quantiser does and returns the 4-bit code.
//
// Each comparison becomes a 0/1 value and a select instead of a branch: audio makes those
// branches unpredictable, and a mispredict costs more than the few extra operations. The five
// indices the sample can move to, and their steps, depend only on the current index, so they
// are loaded while the quantiser runs and the code then only selects one: a lone chain (the
// fall-back and the fix-up run one) waits for compare-and-subtract steps, not for table loads.
template <NextStep Mode>
inline std::uint32_t CodeSample(std::int32_t sample, ChainState& state) {
  constexpr std::size_t Ups = 4;  // magnitudes 4..7 move the index up by 2, 4, 6 or 8
  const std::int32_t index = state.stepIndex;
  std::int32_t down = 0;
  std::int32_t downStep = 0;
  std::int32_t up[Ups] = {};
  std::int32_t upStep[Ups] = {};
  if constexpr (Mode == NextStep::Lookahead) {
    down = index + IndexDeltaByMagnitude[0] < 0 ? 0 : index + IndexDeltaByMagnitude[0];
    downStep = StepOf(down);
    for (std::size_t m = 0; m < Ups; ++m) {
      const std::int32_t raised = index + IndexDeltaByMagnitude[Ups + m];
      up[m] = raised > MaxStepIndex ? MaxStepIndex : raised;
      upStep[m] = StepOf(up[m]);
    }
  }

  const std::int32_t step = state.step;
  const std::int32_t difference = sample - state.predictor;
  const std::int32_t negative = difference < 0 ? 1 : 0;  // a difference of 0 codes as positive
  std::int32_t left = (difference ^ -negative) + negative;

  const std::int32_t stepBit = left >= step ? 1 : 0;
  left -= step & -stepBit;
  const std::int32_t halfBit = left >= (step >> 1) ? 1 : 0;
  left -= (step >> 1) & -halfBit;
  const std::int32_t quarterBit = left >= (step >> 2) ? 1 : 0;
  left -= (step >> 2) & -quarterBit;

  // Positive: sample - left + step / 8; negative: sample + left - step / 8.
  const std::int32_t towards = (step >> 3) - left;
  std::int32_t predicted = sample + ((towards ^ -negative) + negative);
  predicted = predicted < SampleMin ? SampleMin : predicted;
  predicted = predicted > SampleMax ? SampleMax : predicted;
  state.predictor = predicted;

  const auto magnitude = static_cast<std::uint32_t>(stepBit * 4 + halfBit * 2 + quarterBit);
  if constexpr (Mode == NextStep::Lookahead) {
    const std::int32_t upIndex =
        Select(halfBit, Select(quarterBit, up[3], up[2]), Select(quarterBit, up[1], up[0]));
    const std::int32_t upIndexStep = Select(halfBit, Select(quarterBit, upStep[3], upStep[2]),
                                            Select(quarterBit, upStep[1], upStep[0]));
    state.stepIndex = Select(stepBit, upIndex, down);
    state.step = Select(stepBit, upIndexStep, downStep);
  } else {
    std::int32_t next = index + IndexDeltaByMagnitude[magnitude];
    next = next < 0 ? 0 : next;
    next = next > MaxStepIndex ? MaxStepIndex : next;
    state.stepIndex = next;
    state.step = StepOf(next);
  }
  return magnitude | (static_cast<std::uint32_t>(negative) * CodeSignBit);
}
static_assert(IndexDeltaByMagnitude[0] == -1 && IndexDeltaByMagnitude[3] == -1,
              "small magnitudes all move the index down by one");

// The coded form of one chain, before it is placed into a block.
struct ChainOutput {
  std::uint32_t header = 0;
  std::array<std::uint32_t, WordsPerChain> words{};
};

// Codes `Chains` chains in lockstep. chain c reads frame k at frames[c][k * stride]; frame 64 is
// the zero frame every piece is followed by, so it is not read. stepIndex[c] carries in and out.
template <std::size_t Chains, NextStep Mode = Chains <= 2 ? NextStep::Lookahead : NextStep::Lean>
inline void CodeChains(const std::int16_t* const (&frames)[Chains], std::ptrdiff_t stride,
                       std::int32_t (&stepIndex)[Chains], ChainOutput (&out)[Chains]) {
  ChainState state[Chains];
  for (std::size_t c = 0; c < Chains; ++c) {
    state[c] = ChainState{frames[c][0], stepIndex[c], StepOf(stepIndex[c])};
    out[c].header = (static_cast<std::uint32_t>(stepIndex[c]) << HeaderStepShift) |
                    static_cast<std::uint16_t>(frames[c][0]);
  }
  for (std::int32_t w = 0; w < WordsPerChain; ++w) {
    std::uint32_t word[Chains] = {};
    for (std::int32_t j = 0; j < CodesPerWord; ++j) {
      const std::int32_t frame = w * CodesPerWord + j + 1;
      for (std::size_t c = 0; c < Chains; ++c) {
        const std::int32_t sample = frame < CodesPerBlock ? frames[c][frame * stride] : 0;
        word[c] |= CodeSample<Mode>(sample, state[c]) << (CodeBits * static_cast<unsigned>(j));
      }
    }
    for (std::size_t c = 0; c < Chains; ++c) out[c].words[static_cast<std::size_t>(w)] = word[c];
  }
  for (std::size_t c = 0; c < Chains; ++c) stepIndex[c] = state[c].stepIndex;
}

// Places one chain into its block: header word `channel`, then every channels-th data word.
inline void StoreChain(const ChainOutput& chain, std::int32_t channels, std::int32_t channel,
                       std::uint8_t* block) {
  StoreU32LE(block + HeaderWordBytes * channel, chain.header);
  std::uint8_t* data = block + HeaderWordBytes * channels + DataWordBytes * channel;
  for (const std::uint32_t word : chain.words) {
    StoreU32LE(data, word);
    data += DataWordBytes * channels;
  }
}

// Serially codes channel `channel` of the piece at `piece` (frame 0, interleaved) into `block`,
// from stepIndex; returns the index the block ends with. The fix-up works channel by channel.
inline std::int32_t CodeChannelBlock(const std::int16_t* piece, std::int32_t channels,
                                     std::int32_t channel, std::int32_t stepIndex,
                                     std::uint8_t* block) {
  const std::int16_t* const frames[1] = {piece + channel};
  std::int32_t index[1] = {stepIndex};
  ChainOutput out[1];
  CodeChains<1>(frames, channels, index, out);
  StoreChain(out[0], channels, channel, block);
  return index[0];
}

}  // namespace batch

}  // namespace adpcm
