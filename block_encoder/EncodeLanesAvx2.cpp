// The AVX2 speculative kernel: 8 lanes of 32-bit integers per vector, each lane one segment of
// the pass (see EncodeBatch.cpp for the algorithm and LanePlan.h for the lane layout).
//
// The structure is the AVX-512 kernel's: transpose the lanes' pieces so that one vector holds
// frame k of every lane, code four chains in lockstep, transpose the words back into block order.
// AVX2 has no mask registers and no 32-bit permute over more than eight entries, so comparisons
// give all-ones lanes that select by AND, and the step comes from the table by a gather.
//
// Only the functions marked with the target attribute use AVX2; nothing here is inline in a
// header, so no AVX2 code can be picked up by baseline code at link time.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "block_encoder/ScalarCoder.h"
#include "block_encoder/LanePlan.h"

#define ADPCM_AVX2 __attribute__((target("avx2")))

namespace adpcm_batch {
namespace {

inline constexpr int Lanes = 8;
inline constexpr int Chains = 4;

ADPCM_AVX2 inline __m256i LoadVector(const void* p) {
  return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

// In-register transpose of an 8 x 8 matrix of 32-bit values: rows[i] element j becomes rows[j]
// element i. Unpacks pair up rows within 128-bit halves, the half permutes swap the halves.
ADPCM_AVX2 inline void Transpose8(__m256i (&rows)[Lanes]) {
  __m256i t[Lanes];
  for (int i = 0; i < Lanes; i += 2) {
    t[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
    t[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // rows[4i + m], half h: column 4h + m of rows 4i..4i + 3.
  for (int i = 0; i < Lanes; i += 4) {
    rows[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
    rows[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
    rows[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
    rows[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  constexpr int LowHalves = 0x20;   // low half of a, then low half of b
  constexpr int HighHalves = 0x31;  // high half of a, then high half of b
  for (int m = 0; m < 4; ++m) {
    t[m] = _mm256_permute2x128_si256(rows[m], rows[4 + m], LowHalves);
    t[4 + m] = _mm256_permute2x128_si256(rows[m], rows[4 + m], HighHalves);
  }
  for (int i = 0; i < Lanes; ++i) rows[i] = t[i];
}

struct Quantiser {
  __m256i indexDelta;
};

ADPCM_AVX2 inline Quantiser MakeQuantiser() {
  Quantiser q;
  q.indexDelta = LoadVector(IndexDeltaByMagnitude.data());
  return q;
}
static_assert(IndexDeltaByMagnitude.size() == Lanes, "one vector holds the index moves");

// Codes one sample in every lane of a chain; returns the 4-bit codes. `below` lanes are all ones
// where the left-over is under a level, so ANDNOT keeps the level exactly where a bit is set.
ADPCM_AVX2 inline __m256i CodeSamples(const Quantiser& q, __m256i sample, __m256i& predictor,
                                      __m256i& stepIndex) {
  const __m256i step = _mm256_i32gather_epi32(StepTable32.data(), stepIndex, sizeof(std::int32_t));
  const __m256i difference = _mm256_sub_epi32(sample, predictor);
  const __m256i negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), difference);
  __m256i left = _mm256_abs_epi32(difference);
  const __m256i belowStep = _mm256_cmpgt_epi32(step, left);
  left = _mm256_sub_epi32(left, _mm256_andnot_si256(belowStep, step));
  const __m256i half = _mm256_srli_epi32(step, 1);
  const __m256i belowHalf = _mm256_cmpgt_epi32(half, left);
  left = _mm256_sub_epi32(left, _mm256_andnot_si256(belowHalf, half));
  const __m256i quarter = _mm256_srli_epi32(step, 2);
  const __m256i belowQuarter = _mm256_cmpgt_epi32(quarter, left);
  left = _mm256_sub_epi32(left, _mm256_andnot_si256(belowQuarter, quarter));

  // Positive: sample - left + step / 8; negative: sample + left - step / 8, by negating
  // `towards` as (x ^ -1) - (-1) where the lane is negative.
  const __m256i towards = _mm256_sub_epi32(_mm256_srli_epi32(step, 3), left);
  const __m256i signedTowards = _mm256_sub_epi32(_mm256_xor_si256(towards, negative), negative);
  __m256i next = _mm256_add_epi32(sample, signedTowards);
  next = _mm256_max_epi32(next, _mm256_set1_epi32(SampleMin));
  predictor = _mm256_min_epi32(next, _mm256_set1_epi32(SampleMax));

  const __m256i magnitude = _mm256_or_si256(
      _mm256_or_si256(_mm256_andnot_si256(belowStep, _mm256_set1_epi32(CodeStepBit)),
                      _mm256_andnot_si256(belowHalf, _mm256_set1_epi32(CodeHalfStepBit))),
      _mm256_andnot_si256(belowQuarter, _mm256_set1_epi32(CodeQuarterStepBit)));
  __m256i index = _mm256_add_epi32(stepIndex, _mm256_permutevar8x32_epi32(q.indexDelta, magnitude));
  index = _mm256_max_epi32(index, _mm256_setzero_si256());
  stepIndex = _mm256_min_epi32(index, _mm256_set1_epi32(MaxStepIndex));
  return _mm256_or_si256(magnitude, _mm256_and_si256(negative, _mm256_set1_epi32(CodeSignBit)));
}

// Sample lanes: the transposed input holds 32-bit words of two samples, low half first.
ADPCM_AVX2 inline __m256i LowSample(__m256i pair) {
  return _mm256_srai_epi32(_mm256_slli_epi32(pair, 16), 16);
}
ADPCM_AVX2 inline __m256i HighSample(__m256i pair) { return _mm256_srai_epi32(pair, 16); }

template <int Channels>
struct Layout {
  static constexpr int Groups = Chains / Channels;                     // vectors of lanes
  static constexpr int PairsPerPiece = FramesPerPiece * Channels / 2;  // 32-bit pairs of a piece
  static constexpr int OutWords = BlockSizeFor(Channels) / DataWordBytes;  // words of a block
  static constexpr int FullParts = OutWords / Lanes;  // whole transposes per block row
  static constexpr int TailWords = OutWords % Lanes;  // words of the last, partial transpose
  static constexpr int Parts = FullParts + (TailWords > 0 ? 1 : 0);
  static_assert(Groups * Channels == Chains);
  static_assert(PairsPerPiece % Lanes == 0);
};

// Frame 8 * word + J + 1 of `channel` from a group's transposed pairs. In mono a pair holds two
// consecutive frames, in stereo one frame's two channels; the pair after the piece is all zeros
// and stands for the zero frame 64.
template <int Channels, int J>
ADPCM_AVX2 inline __m256i SampleOf(const __m256i* pairs, int word, int channel) {
  constexpr int Frame = J + 1;
  if constexpr (Channels == 1) {
    const __m256i pair = _mm256_load_si256(&pairs[CodesPerWord / 2 * word + Frame / 2]);
    return (Frame % 2) == 0 ? LowSample(pair) : HighSample(pair);
  } else {
    const __m256i pair = _mm256_load_si256(&pairs[CodesPerWord * word + Frame]);
    return channel == 0 ? LowSample(pair) : HighSample(pair);
  }
}

template <int Channels, int J, std::size_t Pairs>
ADPCM_AVX2 inline void CodeFrame(const Quantiser& q, const __m256i (*pairs)[Pairs], int word,
                                 __m256i (&predictor)[Chains], __m256i (&stepIndex)[Chains],
                                 __m256i (&words)[Chains]) {
  for (int c = 0; c < Chains; ++c) {
    const __m256i sample = SampleOf<Channels, J>(pairs[c / Channels], word, c % Channels);
    const __m256i code = CodeSamples(q, sample, predictor[c], stepIndex[c]);
    words[c] = J == 0 ? code : _mm256_or_si256(words[c], _mm256_slli_epi32(code, CodeBits * J));
  }
}

template <int Channels, std::size_t Pairs, int... J>
ADPCM_AVX2 inline void CodeWord(const Quantiser& q, const __m256i (*pairs)[Pairs], int word,
                                __m256i (&predictor)[Chains], __m256i (&stepIndex)[Chains],
                                __m256i (&words)[Chains], std::integer_sequence<int, J...>) {
  (CodeFrame<Channels, J>(q, pairs, word, predictor, stepIndex, words), ...);
}

template <int Channels>
ADPCM_AVX2 void Speculate(const SpeculationJob& job) {
  using L = Layout<Channels>;
  const LanePlan& plan = job.plan;
  const std::size_t pieceSamples = std::size_t{FramesPerPiece} * Channels;
  const std::size_t blockBytes = BlockSizeFor(Channels);
  const Quantiser q = MakeQuantiser();

  // Per group: the transposed pairs of the lanes' pieces plus the zero pair, and the coded words
  // of the lanes in block order (headers, then data words with the channels alternating) padded
  // to whole transposes. The padding is never stored.
  __m256i pairs[L::Groups][L::PairsPerPiece + 1];
  __m256i coded[L::Groups][L::Parts * Lanes];
  alignas(32) std::int32_t endIndex[Chains][Lanes];
  for (int g = 0; g < L::Groups; ++g) {
    pairs[g][L::PairsPerPiece] = _mm256_setzero_si256();
    for (__m256i& v : coded[g]) v = _mm256_setzero_si256();
  }

  // Lane 0 of group 0 starts from the truth, every other lane from the pre-roll start.
  __m256i stepIndex[Chains];
  for (int c = 0; c < Chains; ++c) {
    const __m256i guess = _mm256_set1_epi32(PrerollStartIndex);
    stepIndex[c] =
        c < Channels ? _mm256_blend_epi32(guess, _mm256_set1_epi32(job.trueIndex[c]), 1) : guess;
  }

  for (std::uint32_t step = 0; step < plan.steps; ++step) {
    for (int g = 0; g < L::Groups; ++g) {
      const std::int16_t* rows[Lanes];
      for (int i = 0; i < Lanes; ++i) {
        rows[i] = job.pcm +
                  plan.ReadBlock(static_cast<std::uint32_t>(g * Lanes + i), step) * pieceSamples;
      }
      for (int col = 0; col < L::PairsPerPiece; col += Lanes) {
        __m256i m[Lanes];
        for (int i = 0; i < Lanes; ++i) m[i] = LoadVector(rows[i] + 2 * col);
        Transpose8(m);
        for (int i = 0; i < Lanes; ++i) pairs[g][col + i] = m[i];
      }
    }

    __m256i predictor[Chains];
    for (int c = 0; c < Chains; ++c) {
      const __m256i first = SampleOf<Channels, -1>(pairs[c / Channels], 0, c % Channels);
      predictor[c] = first;
      coded[c / Channels][c % Channels] =
          _mm256_or_si256(_mm256_slli_epi32(stepIndex[c], HeaderStepShift),
                          _mm256_and_si256(first, _mm256_set1_epi32(0xFFFF)));
    }
    for (int w = 0; w < WordsPerChain; ++w) {
      __m256i words[Chains];
      CodeWord<Channels>(q, pairs, w, predictor, stepIndex, words,
                         std::make_integer_sequence<int, CodesPerWord>{});
      for (int c = 0; c < Chains; ++c) {
        coded[c / Channels][Channels * (1 + w) + c % Channels] = words[c];
      }
    }
    for (int c = 0; c < Chains; ++c) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(endIndex[c]), stepIndex[c]);
    }

    for (int g = 0; g < L::Groups; ++g) {
      bool owns[Lanes];
      std::uint8_t* out[Lanes];
      for (int i = 0; i < Lanes; ++i) {
        const auto lane = static_cast<std::uint32_t>(g * Lanes + i);
        owns[i] = plan.Owns(lane, step);
        const std::size_t block = plan.ReadStart(lane) + step;
        out[i] = job.blocks + block * blockBytes;
        if (!owns[i]) continue;
        for (int ch = 0; ch < Channels; ++ch) {
          job.endIndex[block * Channels + static_cast<std::size_t>(ch)] =
              static_cast<std::uint8_t>(endIndex[g * Channels + ch][i]);
        }
      }
      for (int part = 0; part < L::Parts; ++part) {
        __m256i m[Lanes];
        for (int i = 0; i < Lanes; ++i) m[i] = coded[g][part * Lanes + i];
        Transpose8(m);
        for (int i = 0; i < Lanes; ++i) {
          if (!owns[i]) continue;
          std::uint8_t* dst = out[i] + part * Lanes * DataWordBytes;
          if (part < L::FullParts) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), m[i]);
          } else {
            // No masked store: it is slow on some processors; the tail is a word or two.
            alignas(32) std::uint8_t row[Lanes * DataWordBytes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(row), m[i]);
            std::memcpy(dst, row, std::size_t{L::TailWords} * DataWordBytes);
          }
        }
      }
    }
  }
}

}  // namespace

std::uint32_t Avx2LaneCount(std::int32_t channels) {
  return static_cast<std::uint32_t>(Lanes * Chains / channels);
}

void SpeculateAvx2(const SpeculationJob& job) {
  if (job.channels == 1) {
    Speculate<1>(job);
  } else {
    Speculate<2>(job);
  }
}

}  // namespace adpcm_batch
