// The vector speculative kernel, written once over an instruction set's operations: the AVX-512
// and NEON kernel files each instantiate it with their own operations type (the AVX2 kernel uses
// its variant over 16-bit lanes, EncodeLanes16Skeleton.h). See EncodeBatch.cpp for the algorithm
// and LanePlan.h for the lane layout.
//
// A step codes one block in every lane. The lanes' pieces are transposed so that one vector holds
// frame k of every lane, coded with the quantiser of EncodeBlock, and the coded words are
// transposed back into block order. Four chains (vectors of lanes) are coded in lockstep, mono as
// four groups of lanes, stereo as two groups with two channels each, because one coded sample is
// a ~20-cycle dependency chain and one chain alone would leave the vector units idle.
//
// Included only by kernel files. The includer defines ADPCM_LANE_TARGET as the target attribute
// of its instruction set before the include (empty where the set is the target's baseline, as
// NEON is on AArch64), so that every function here, once instantiated, is compiled for that set
// and can inline the operations; nothing here names an intrinsic. All of it sits in an unnamed
// namespace: each kernel file has its own copy, compiled for its own set, and no copy can be
// picked up by baseline code at link time.
//
// What an operations type Ops provides, every function marked with the same target attribute:
//   Vector, Lanes                 the vector of Lanes 32-bit integers
//   Load(p), Store(p, v)          Lanes words from or to any address, unaligned
//   StoreWords(p, v, n)           the first n <= Lanes words of v to any address
//                                 (RowStore of EncodeLanesRowStore.h gives it to a set
//                                 without a fast masked store)
//   Zero(), Broadcast(x)          constants
//   Or, And, ShiftLeft(v, n), ShiftRightSigned(v, n)
//   Transpose(rows)               rows[i] element j becomes rows[j] element i
//   Quantiser, MakeQuantiser()    the quantiser's constants, loaded once per pass
//   CodeSamples(q, sample, predictor, stepIndex)
//                                 codes one sample in every lane as EncodeBlock does, moving
//                                 predictor and stepIndex on; returns the 4-bit codes
//
// Scratch lives in plain arrays of 32-bit words, read and written with the unaligned operations:
// no vector value is kept in an array on the stack, where a compiler that cannot align the stack
// for vectors would fault on an aligned access.
#pragma once

#ifndef ADPCM_LANE_TARGET
#error "define ADPCM_LANE_TARGET as the kernel's target attribute before including this header"
#endif

#include <cstddef>
#include <cstdint>
#include <utility>

#include "block_encoder/EncodeLanesRowStore.h"
#include "block_encoder/LanePlan.h"
#include "block_encoder/ScalarCoder.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

namespace batch {
namespace {

inline constexpr int LaneChains = 4;
inline constexpr std::size_t ScratchAlignment = 64;  // a cache line; the widest vector

template <class Ops, int Channels>
struct LaneLayout {
  static constexpr int Lanes = Ops::Lanes;
  static constexpr int Groups = LaneChains / Channels;                 // vectors of lanes
  static constexpr int PairsPerPiece = FramesPerPiece * Channels / 2;  // 32-bit pairs of a piece
  static constexpr int OutWords = BlockSizeFor(Channels) / DataWordBytes;  // words of a block
  static constexpr int Transposes = (OutWords + Lanes - 1) / Lanes;  // per block row
  static_assert(Groups * Channels == LaneChains);
  static_assert(PairsPerPiece % Lanes == 0);
};

// Per group: the transposed pairs of the lanes' pieces plus the zero pair, vector k at word
// k * Lanes, and the coded words of the lanes in block order (headers, then data words with the
// channels alternating) padded to whole transposes; the padding is never stored. Then the index
// each chain's lanes end a step with.
template <class Ops, int Channels>
struct LaneScratch {
  using L = LaneLayout<Ops, Channels>;
  alignas(ScratchAlignment) std::int32_t pairs[L::Groups][(L::PairsPerPiece + 1) * L::Lanes];
  alignas(ScratchAlignment) std::int32_t coded[L::Groups][L::Transposes * L::Lanes * L::Lanes];
  alignas(ScratchAlignment) std::int32_t endIndex[LaneChains][L::Lanes];
};

// Sample lanes: the transposed input holds 32-bit words of two samples, low half first.
inline constexpr int SampleBits = 16;

template <class Ops>
ADPCM_LANE_TARGET inline typename Ops::Vector LowSample(typename Ops::Vector pair) {
  return Ops::ShiftRightSigned(Ops::ShiftLeft(pair, SampleBits), SampleBits);
}

template <class Ops>
ADPCM_LANE_TARGET inline typename Ops::Vector HighSample(typename Ops::Vector pair) {
  return Ops::ShiftRightSigned(pair, SampleBits);
}

// Frame 8 * word + J + 1 of `channel` from a group's transposed pairs. In mono a pair holds two
// consecutive frames, in stereo one frame's two channels; the pair after the piece is all zeros
// and stands for the zero frame 64.
template <class Ops, int Channels, int J>
ADPCM_LANE_TARGET inline typename Ops::Vector SampleOf(const std::int32_t* pairs, int word,
                                                       int channel) {
  constexpr int Frame = J + 1;  // within the word's eight frames, frame 8 * word + Frame
  if constexpr (Channels == 1) {
    const auto pair = Ops::Load(pairs + (CodesPerWord / 2 * word + Frame / 2) * Ops::Lanes);
    return (Frame % 2) == 0 ? LowSample<Ops>(pair) : HighSample<Ops>(pair);
  } else {
    const auto pair = Ops::Load(pairs + (CodesPerWord * word + Frame) * Ops::Lanes);
    return channel == 0 ? LowSample<Ops>(pair) : HighSample<Ops>(pair);
  }
}

// Codes frame J of the current word in every chain; chain c is channel c % Channels of lane
// group c / Channels.
template <class Ops, int Channels, int J>
ADPCM_LANE_TARGET inline void CodeFrame(const typename Ops::Quantiser& q,
                                        const LaneScratch<Ops, Channels>& scratch, int word,
                                        typename Ops::Vector (&predictor)[LaneChains],
                                        typename Ops::Vector (&stepIndex)[LaneChains],
                                        typename Ops::Vector (&words)[LaneChains]) {
  for (int c = 0; c < LaneChains; ++c) {
    const auto sample =
        SampleOf<Ops, Channels, J>(scratch.pairs[c / Channels], word, c % Channels);
    const auto code = Ops::CodeSamples(q, sample, predictor[c], stepIndex[c]);
    words[c] = J == 0 ? code
                      : Ops::Or(words[c], Ops::ShiftLeft(code, static_cast<int>(CodeBits) * J));
  }
}

template <class Ops, int Channels, int... J>
ADPCM_LANE_TARGET inline void CodeWord(const typename Ops::Quantiser& q,
                                       const LaneScratch<Ops, Channels>& scratch, int word,
                                       typename Ops::Vector (&predictor)[LaneChains],
                                       typename Ops::Vector (&stepIndex)[LaneChains],
                                       typename Ops::Vector (&words)[LaneChains],
                                       std::integer_sequence<int, J...>) {
  (CodeFrame<Ops, Channels, J>(q, scratch, word, predictor, stepIndex, words), ...);
}

template <class Ops, int Channels>
ADPCM_LANE_TARGET void SpeculateLanes(const SpeculationJob& job) {
  using L = LaneLayout<Ops, Channels>;
  using Vector = typename Ops::Vector;
  constexpr int Lanes = L::Lanes;
  constexpr auto LaneSlots = static_cast<std::size_t>(Lanes);  // array bounds of one per lane
  const LanePlan& plan = job.plan;
  const std::size_t pieceSamples = std::size_t{FramesPerPiece} * Channels;
  const std::size_t blockBytes = BlockSizeFor(Channels);
  const typename Ops::Quantiser q = Ops::MakeQuantiser();

  LaneScratch<Ops, Channels> scratch;
  for (int g = 0; g < L::Groups; ++g) {
    Ops::Store(&scratch.pairs[g][L::PairsPerPiece * Lanes], Ops::Zero());
    for (int v = 0; v < L::Transposes * Lanes; ++v) {
      Ops::Store(&scratch.coded[g][v * Lanes], Ops::Zero());
    }
  }

  // Lane 0 of group 0 starts from the truth, every other lane from the pre-roll start.
  Vector stepIndex[LaneChains];
  for (int c = 0; c < LaneChains; ++c) {
    std::int32_t start[LaneSlots];
    for (int i = 0; i < Lanes; ++i) start[i] = PrerollStartIndex;
    if (c < Channels) start[0] = job.trueIndex[c];
    stepIndex[c] = Ops::Load(start);
  }

  for (std::uint32_t step = 0; step < plan.steps; ++step) {
    for (int g = 0; g < L::Groups; ++g) {
      const std::int16_t* rows[LaneSlots];
      for (int i = 0; i < Lanes; ++i) {
        rows[i] = job.pcm +
                  plan.ReadBlock(static_cast<std::uint32_t>(g * Lanes + i), step) * pieceSamples;
      }
      for (int col = 0; col < L::PairsPerPiece; col += Lanes) {
        Vector m[LaneSlots];
        for (int i = 0; i < Lanes; ++i) m[i] = Ops::Load(rows[i] + 2 * col);
        Ops::Transpose(m);
        for (int i = 0; i < Lanes; ++i) Ops::Store(&scratch.pairs[g][(col + i) * Lanes], m[i]);
      }
    }

    Vector predictor[LaneChains];
    for (int c = 0; c < LaneChains; ++c) {
      const Vector first =
          SampleOf<Ops, Channels, -1>(scratch.pairs[c / Channels], 0, c % Channels);
      predictor[c] = first;
      Ops::Store(&scratch.coded[c / Channels][(c % Channels) * Lanes],
                 Ops::Or(Ops::ShiftLeft(stepIndex[c], HeaderStepShift),
                         Ops::And(first, Ops::Broadcast(0xFFFF))));
    }
    for (int w = 0; w < WordsPerChain; ++w) {
      Vector words[LaneChains];
      CodeWord<Ops, Channels>(q, scratch, w, predictor, stepIndex, words,
                              std::make_integer_sequence<int, CodesPerWord>{});
      for (int c = 0; c < LaneChains; ++c) {
        Ops::Store(&scratch.coded[c / Channels][(Channels * (1 + w) + c % Channels) * Lanes],
                   words[c]);
      }
    }
    for (int c = 0; c < LaneChains; ++c) Ops::Store(scratch.endIndex[c], stepIndex[c]);

    for (int g = 0; g < L::Groups; ++g) {
      bool owns[LaneSlots];
      std::uint8_t* out[LaneSlots];
      for (int i = 0; i < Lanes; ++i) {
        const auto lane = static_cast<std::uint32_t>(g * Lanes + i);
        owns[i] = plan.Owns(lane, step);
        const std::size_t block = plan.ReadStart(lane) + step;
        out[i] = job.blocks + block * blockBytes;
        if (!owns[i]) continue;
        for (int ch = 0; ch < Channels; ++ch) {
          job.endIndex[block * Channels + static_cast<std::size_t>(ch)] =
              static_cast<std::uint8_t>(scratch.endIndex[g * Channels + ch][i]);
        }
      }
      for (int transpose = 0; transpose < L::Transposes; ++transpose) {
        const int left = L::OutWords - transpose * Lanes;  // words of the block row still to go
        const int count = left < Lanes ? left : Lanes;
        Vector m[LaneSlots];
        for (int i = 0; i < Lanes; ++i) {
          m[i] = Ops::Load(&scratch.coded[g][(transpose * Lanes + i) * Lanes]);
        }
        Ops::Transpose(m);
        for (int i = 0; i < Lanes; ++i) {
          if (owns[i]) Ops::StoreWords(out[i] + transpose * Lanes * DataWordBytes, m[i], count);
        }
      }
    }
  }
}

// The kernel's entry: lanes per pass, and the pass for either channel count.
template <class Ops>
std::uint32_t LaneCount(std::int32_t channels) {
  return static_cast<std::uint32_t>(Ops::Lanes * LaneChains / channels);
}

template <class Ops>
ADPCM_LANE_TARGET void Speculate(const SpeculationJob& job) {
  if (job.channels == 1) {
    SpeculateLanes<Ops, 1>(job);
  } else {
    SpeculateLanes<Ops, 2>(job);
  }
}

// A path's entry points on this skeleton, for its kernel file's LanePath<P>.
template <class Ops>
struct SkeletonLanes {
  static std::uint32_t LaneCount(std::int32_t channels) { return batch::LaneCount<Ops>(channels); }
  static void Speculate(const SpeculationJob& job) { batch::Speculate<Ops>(job); }
};

}  // namespace
}  // namespace batch

}  // namespace adpcm
