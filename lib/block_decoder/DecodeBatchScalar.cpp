// Portable batch kernel. A nibble's decode is a chain through memory: the table entry of one
// nibble gives the entry number of the next. One block alone waits on that load every sample, so
// Chains blocks run side by side in lock step; their chains are independent and the processor
// overlaps them. Clamping is written as min/max so that it compiles to conditional moves: real
// signals make a branch on saturation unpredictable.
//
// Layout: chain c decodes block c of the group; its samples go straight to their place in the
// output, so no transpose is needed.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "block_decoder/DecodeKernelsDefinition.h"
#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"

namespace adpcm {

namespace batch {
namespace {

constexpr std::size_t Chains = 4;
constexpr std::size_t DataWords = (MonoBlockSize - HeaderWordBytes) / DataWordBytes;
static_assert(DataWords * CodesPerWord == BatchNibblesPerBlock + 1,
              "the last data word gives one nibble fewer than the others");

template <std::size_t Count>
struct Chain {
  std::array<std::int32_t, Count> predictor;
  std::array<std::uint32_t, Count> key;   // entry number sans nibble: next step index * 16
  std::array<std::uint32_t, Count> word;  // the data word, shifted so bits 0..3 are the next nibble
};

// Both loops are unrolled in full so that the chains live in registers; rolled up, the compiler
// keeps the arrays in memory and every nibble waits on a store and a reload.
template <std::size_t Count, std::size_t Nibbles>
inline void DecodeNibbles(Chain<Count>& chain, std::int16_t* samples, std::size_t sample) {
#pragma GCC unroll 8
  for (std::size_t j = 0; j < Nibbles; ++j) {
#pragma GCC unroll 8
    for (std::size_t c = 0; c < Count; ++c) {
      const std::int32_t entry = BatchTable[chain.key[c] | (chain.word[c] & BatchNibbleMask)];
      chain.word[c] >>= CodeBits;
      const std::int32_t sum = chain.predictor[c] + (entry >> BatchDifferenceShift);
      chain.predictor[c] = std::min(std::max(sum, SampleMin), SampleMax);
      chain.key[c] = static_cast<std::uint32_t>(entry) & BatchKeyMask;
      samples[c * BatchSamplesPerBlock + sample + j] = static_cast<std::int16_t>(chain.predictor[c]);
    }
  }
}

// Decodes Count consecutive blocks.
template <std::size_t Count>
void DecodeGroup(const std::uint8_t* blocks, std::int16_t* samples) {
  Chain<Count> chain{};
#pragma GCC unroll 8
  for (std::size_t c = 0; c < Count; ++c) {
    const std::uint32_t header = LoadU32LE(blocks + c * MonoBlockSize);
    chain.predictor[c] = static_cast<std::int16_t>(static_cast<std::uint16_t>(header));
    const std::uint32_t index =
        std::min((header >> HeaderStepShift) & BatchHeaderIndexMask, static_cast<std::uint32_t>(MaxStepIndex));
    chain.key[c] = index * CodeCount;
    samples[c * BatchSamplesPerBlock] = static_cast<std::int16_t>(chain.predictor[c]);
  }
  for (std::size_t w = 0; w < DataWords; ++w) {
#pragma GCC unroll 8
    for (std::size_t c = 0; c < Count; ++c) {
      chain.word[c] = LoadU32LE(blocks + c * MonoBlockSize + HeaderWordBytes + w * DataWordBytes);
    }
    const std::size_t sample = 1 + w * CodesPerWord;  // after the header sample
    if (w + 1 < DataWords) {
      DecodeNibbles<Count, CodesPerWord>(chain, samples, sample);
    } else {
      DecodeNibbles<Count, CodesPerWord - 1>(chain, samples, sample);
    }
  }
}

}  // namespace

// The scalar path has no stereo kernel of its own: its stereo blocks decode by channel.
template <>
struct DecodePath<KernelPath::Scalar> {
  static void Blocks(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
    std::size_t b = 0;
    for (; b + Chains <= blockCount; b += Chains) {
      DecodeGroup<Chains>(blocks + b * MonoBlockSize, samples + b * BatchSamplesPerBlock);
    }
    for (; b < blockCount; ++b) {
      DecodeGroup<1>(blocks + b * MonoBlockSize, samples + b * BatchSamplesPerBlock);
    }
  }
  static void StereoBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                           std::int16_t* frames) {
    DecodeByChannel(Blocks, blocks, blockCount, frames);
  }
};
template struct DecodeKernels<KernelPath::Scalar>;

}  // namespace batch

}  // namespace adpcm
