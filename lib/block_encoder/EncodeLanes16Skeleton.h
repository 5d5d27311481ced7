// The vector speculative kernel over 16-bit lanes, written once over an instruction set's
// operations: the AVX2 kernel file instantiates it with its operations type. It is the skeleton
// of EncodeLanesSkeleton.h with every lane half as wide, so a vector of a given width codes twice
// as many segments at once. See EncodeBatch.cpp for the algorithm and LanePlan.h for the lane
// layout.
//
// Everything a lane holds between samples fits 16 bits: the samples and the predictor are 16-bit
// values, the step at most 32767 and the step index at most 88. What does not fit (the difference
// of sample and predictor needs 17 bits) the operations type works around inside CodeSamples.
//
// A step codes one block in every lane. The lanes' pieces are transposed so that one vector holds
// sample k of every lane, coded with the quantiser of EncodeBlock; the codes of a data word are
// gathered two to a byte, joined into 32-bit words, and the words transposed back into block
// order. Four chains (vectors of lanes) are coded in lockstep, mono as four groups of lanes
// (64 segments a pass with 16 lanes a vector), stereo as two groups with two channels each (32), because one coded sample is a long dependency
// chain and one chain alone would leave the vector units idle. The chains go in pairs (chains 0
// and 1, chains 2 and 3) that keep their step indices, and get their codes, in one vector of
// bytes, so that the step table lookup, the index move and the making of the codes serve both
// chains of a pair with the same instructions.
//
// Included only by kernel files. The includer defines ADPCM_LANE_TARGET as the target attribute
// of its instruction set before the include, so that every function here, once instantiated, is
// compiled for that set and can inline the operations; nothing here names an intrinsic. All of it
// sits in an unnamed namespace: the kernel file has its own copy, compiled for its own set, and
// no copy can be picked up by baseline code at link time.
//
// What an operations type Ops provides, every function marked with the same target attribute:
//   Vector, Lanes, WordLanes      the vector of Lanes 16-bit integers, or of WordLanes 32-bit ones
//   Load(p), Store(p, v)          a vector from or to any address, unaligned
//   StoreWords(p, v, n)           the first n <= WordLanes 32-bit words of v to any address
//                                 (RowStore of EncodeLanesRowStore.h gives it to a set
//                                 without a fast masked store)
//   StoreJoined(p, low, high)     Lanes 32-bit words to any address, word i made of lane i of
//                                 low (bits 0..15) and lane i of high (bits 16..31)
//   StorePairWords(p0, p1, bytes) the 32-bit words of a pair of chains from four vectors of bytes
//                                 in the order of its codes, bytes[b] giving bits 8b..8b+7:
//                                 Lanes words of chain 0 to p0, of chain 1 to p1
//   Zero(), Or, ShiftLeft(v, n)   on 16-bit lanes; where every byte is below 16, ShiftLeft(v, 4)
//                                 moves each byte into its own high 4 bits
//   TransposeSamples(rows)        Lanes x Lanes 16-bit values: rows[i] lane j becomes rows[j] lane i
//   TransposeWords(rows)          WordLanes x WordLanes 32-bit values, the same way
//   CodedSamples(v), RawSamples(v)
//                                 16-bit samples into the form CodeSamples takes them and the
//                                 predictor is kept in, and back
//   Quantiser, MakeQuantiser()    the quantiser's constants, loaded once per pass
//   PairIndices(first, second)    the step indices of a pair of chains from two vectors of
//                                 Lanes 16-bit indices 0..88
//   PlainIndices(indices, chain)  the step indices of chain 0 or 1 of a pair as 16-bit values
//   CodeSamples(q, sample, predictor, indices)
//                                 codes one sample in every lane of a pair of chains as
//                                 EncodeBlock does (sample and predictor are arrays of two
//                                 vectors, one per chain), moving predictor and indices on;
//                                 returns the 4-bit codes as bytes in the order of the indices
//
// Scratch lives in plain arrays of 16-bit and 32-bit values, read and written with the unaligned
// operations: no vector value is kept in an array on the stack, where a compiler that cannot align
// the stack for vectors would fault on an aligned access.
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

inline constexpr int NarrowChains = 4;
inline constexpr int ChainPairs = NarrowChains / 2;
inline constexpr std::size_t NarrowScratchAlignment = 64;  // a cache line

template <class Ops, int Channels>
struct NarrowLayout {
  static constexpr int Lanes = Ops::Lanes;
  static constexpr int WordLanes = Ops::WordLanes;
  static constexpr int Groups = NarrowChains / Channels;           // vectors of lanes
  static constexpr int PieceSamples = FramesPerPiece * Channels;  // 16-bit samples of a piece
  static constexpr int OutWords = BlockSizeFor(Channels) / DataWordBytes;  // words of a block
  static constexpr int LaneBlocks = Lanes / WordLanes;  // word transposes side by side
  static constexpr int Transposes = (OutWords + WordLanes - 1) / WordLanes;  // per lane block
  static_assert(Groups * Channels == NarrowChains);
  static_assert(PieceSamples % Lanes == 0);
  static_assert(LaneBlocks * WordLanes == Lanes);
};

// Per group: the transposed samples of the lanes' pieces in the quantiser's form, then the zero
// frame, vector k at value k * Lanes; and the coded words of the lanes in block order (headers,
// then data words with the channels alternating), row r at word r * Lanes, padded to whole
// transposes; the padding is never stored. Then the index each chain's lanes end a step with.
template <class Ops, int Channels>
struct NarrowScratch {
  using L = NarrowLayout<Ops, Channels>;
  alignas(NarrowScratchAlignment) std::int16_t samples[L::Groups][(L::PieceSamples + Channels) *
                                                                 L::Lanes];
  alignas(NarrowScratchAlignment) std::int32_t coded[L::Groups][L::Transposes * L::WordLanes *
                                                                L::Lanes];
  alignas(NarrowScratchAlignment) std::int16_t endIndex[NarrowChains][L::Lanes];
};

// Frame 8 * word + J + 1 of `channel` from a group's transposed samples; vector PieceSamples and
// on is the zero frame 64.
template <class Ops, int Channels, int J>
ADPCM_LANE_TARGET inline typename Ops::Vector NarrowSampleOf(const std::int16_t* samples, int word,
                                                             int channel) {
  const int frame = CodesPerWord * word + J + 1;
  return Ops::Load(samples + (frame * Channels + channel) * Ops::Lanes);
}

// Codes frame J of the current word in every chain; chain c is channel c % Channels of lane group
// c / Channels, and pair p holds chains 2p and 2p + 1. Byte b of a data word holds its codes 2b
// (low 4 bits) and 2b + 1 (high 4 bits).
template <class Ops, int Channels, int J>
ADPCM_LANE_TARGET inline void CodeNarrowFrame(
    const typename Ops::Quantiser& q, const NarrowScratch<Ops, Channels>& scratch, int word,
    typename Ops::Vector (&predictor)[NarrowChains], typename Ops::Vector (&indices)[ChainPairs],
    typename Ops::Vector (&bytes)[ChainPairs][DataWordBytes]) {
  using Vector = typename Ops::Vector;
  for (int p = 0; p < ChainPairs; ++p) {
    Vector sample[2];
    Vector pairPredictor[2];
    for (int i = 0; i < 2; ++i) {
      const int c = 2 * p + i;
      sample[i] =
          NarrowSampleOf<Ops, Channels, J>(scratch.samples[c / Channels], word, c % Channels);
      pairPredictor[i] = predictor[c];
    }
    const Vector codes = Ops::CodeSamples(q, sample, pairPredictor, indices[p]);
    for (int i = 0; i < 2; ++i) predictor[2 * p + i] = pairPredictor[i];
    Vector& byte = bytes[p][J / 2];
    byte = J % 2 == 0 ? codes : Ops::Or(byte, Ops::ShiftLeft(codes, static_cast<int>(CodeBits)));
  }
}

template <class Ops, int Channels, int... J>
ADPCM_LANE_TARGET inline void CodeNarrowWord(
    const typename Ops::Quantiser& q, const NarrowScratch<Ops, Channels>& scratch, int word,
    typename Ops::Vector (&predictor)[NarrowChains], typename Ops::Vector (&indices)[ChainPairs],
    typename Ops::Vector (&bytes)[ChainPairs][DataWordBytes], std::integer_sequence<int, J...>) {
  (CodeNarrowFrame<Ops, Channels, J>(q, scratch, word, predictor, indices, bytes), ...);
}

template <class Ops, int Channels>
ADPCM_LANE_TARGET void SpeculateNarrowLanes(const SpeculationJob& job) {
  using L = NarrowLayout<Ops, Channels>;
  using Vector = typename Ops::Vector;
  constexpr int Lanes = L::Lanes;
  constexpr int WordLanes = L::WordLanes;
  constexpr auto LaneSlots = static_cast<std::size_t>(Lanes);  // array bounds of one per lane
  const LanePlan& plan = job.plan;
  const std::size_t pieceSamples = L::PieceSamples;
  const std::size_t blockBytes = BlockSizeFor(Channels);
  const typename Ops::Quantiser q = Ops::MakeQuantiser();

  NarrowScratch<Ops, Channels> scratch;
  for (int g = 0; g < L::Groups; ++g) {
    for (int ch = 0; ch < Channels; ++ch) {
      Ops::Store(&scratch.samples[g][(L::PieceSamples + ch) * Lanes],
                 Ops::CodedSamples(Ops::Zero()));
    }
    for (int v = 0; v < L::Transposes * WordLanes; ++v) {
      Ops::StoreJoined(&scratch.coded[g][v * Lanes], Ops::Zero(), Ops::Zero());
    }
  }

  // Lane 0 of group 0 starts from the truth, every other lane from the pre-roll start.
  Vector indices[ChainPairs];
  for (int p = 0; p < ChainPairs; ++p) {
    std::int16_t start[2][LaneSlots];
    for (int i = 0; i < 2; ++i) {
      const int c = 2 * p + i;
      for (int lane = 0; lane < Lanes; ++lane) start[i][lane] = PrerollStartIndex;
      if (c < Channels) start[i][0] = static_cast<std::int16_t>(job.trueIndex[c]);
    }
    indices[p] = Ops::PairIndices(Ops::Load(start[0]), Ops::Load(start[1]));
  }

  for (std::uint32_t step = 0; step < plan.steps; ++step) {
    for (int g = 0; g < L::Groups; ++g) {
      const std::int16_t* rows[LaneSlots];
      for (int i = 0; i < Lanes; ++i) {
        rows[i] = job.pcm +
                  plan.ReadBlock(static_cast<std::uint32_t>(g * Lanes + i), step) * pieceSamples;
      }
      for (int col = 0; col < L::PieceSamples; col += Lanes) {
        Vector m[LaneSlots];
        for (int i = 0; i < Lanes; ++i) m[i] = Ops::Load(rows[i] + col);
        Ops::TransposeSamples(m);
        for (int i = 0; i < Lanes; ++i) {
          Ops::Store(&scratch.samples[g][(col + i) * Lanes], Ops::CodedSamples(m[i]));
        }
      }
    }

    Vector predictor[NarrowChains];
    for (int c = 0; c < NarrowChains; ++c) {
      const Vector first = Ops::Load(&scratch.samples[c / Channels][(c % Channels) * Lanes]);
      predictor[c] = first;
      Ops::StoreJoined(&scratch.coded[c / Channels][(c % Channels) * Lanes],
                       Ops::RawSamples(first), Ops::PlainIndices(indices[c / 2], c % 2));
    }
    for (int w = 0; w < WordsPerChain; ++w) {
      Vector bytes[ChainPairs][DataWordBytes];
      CodeNarrowWord<Ops, Channels>(q, scratch, w, predictor, indices, bytes,
                                    std::make_integer_sequence<int, CodesPerWord>{});
      for (int p = 0; p < ChainPairs; ++p) {
        std::int32_t* row[2];
        for (int i = 0; i < 2; ++i) {
          const int c = 2 * p + i;
          row[i] = &scratch.coded[c / Channels][(Channels * (1 + w) + c % Channels) * Lanes];
        }
        Ops::StorePairWords(row[0], row[1], bytes[p]);
      }
    }
    for (int c = 0; c < NarrowChains; ++c) {
      Ops::Store(scratch.endIndex[c], Ops::PlainIndices(indices[c / 2], c % 2));
    }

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
      for (int laneBlock = 0; laneBlock < L::LaneBlocks; ++laneBlock) {
        for (int transpose = 0; transpose < L::Transposes; ++transpose) {
          const int left = L::OutWords - transpose * WordLanes;  // words of the block row to go
          const int count = left < WordLanes ? left : WordLanes;
          Vector m[static_cast<std::size_t>(WordLanes)];
          for (int i = 0; i < WordLanes; ++i) {
            m[i] = Ops::Load(
                &scratch.coded[g][(transpose * WordLanes + i) * Lanes + laneBlock * WordLanes]);
          }
          Ops::TransposeWords(m);
          for (int i = 0; i < WordLanes; ++i) {
            const int lane = laneBlock * WordLanes + i;
            if (owns[lane]) {
              Ops::StoreWords(out[lane] + transpose * WordLanes * DataWordBytes, m[i], count);
            }
          }
        }
      }
    }
  }
}

// The kernel's entry: lanes per pass, and the pass for either channel count.
template <class Ops>
std::uint32_t NarrowLaneCount(std::int32_t channels) {
  return static_cast<std::uint32_t>(Ops::Lanes * NarrowChains / channels);
}

template <class Ops>
ADPCM_LANE_TARGET void SpeculateNarrow(const SpeculationJob& job) {
  if (job.channels == 1) {
    SpeculateNarrowLanes<Ops, 1>(job);
  } else {
    SpeculateNarrowLanes<Ops, 2>(job);
  }
}

// A path's entry points on this skeleton, for its kernel file's LanePath<P>.
template <class Ops>
struct NarrowSkeletonLanes {
  static std::uint32_t LaneCount(std::int32_t channels) { return NarrowLaneCount<Ops>(channels); }
  static void Speculate(const SpeculationJob& job) { SpeculateNarrow<Ops>(job); }
};

}  // namespace
}  // namespace batch

}  // namespace adpcm
