// The AVX-512 speculative kernel: 16 lanes of 32-bit integers per vector, each lane one segment
// of the pass (see EncodeBatch.cpp for the algorithm and LanePlan.h for the lane layout).
//
// A step codes one block in every lane. The lanes' pieces are transposed so that one vector holds
// frame k of all 16 lanes, coded with the quantiser of EncodeBlock in mask form, and the coded
// words are transposed back into block order. Four chains (vectors of lanes) are coded in
// lockstep, mono as four groups of 16 lanes, stereo as two groups with two channels each, because
// one coded sample is a ~20-cycle dependency chain and one chain alone would leave the vector
// units idle.
//
// Only the functions marked with the target attribute use AVX-512; nothing here is inline in a
// header, so no AVX-512 code can be picked up by baseline code at link time.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "block_encoder/ScalarCoder.h"
#include "block_encoder/LanePlan.h"

// GCC 12 reports uninitialised uses inside its own AVX-512 intrinsics header (the undefined-vector
// operands of unmasked forms, initialised from themselves); the warnings are about the header,
// not this code, and show only where its functions are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define ADPCM_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

namespace adpcm_batch {
namespace {

inline constexpr int Lanes = 16;
inline constexpr int Chains = 4;
inline constexpr int WordLanes = 32;  // 16-bit lanes of a vector, for the step table permute
inline constexpr int StepTableWords = 4 * WordLanes;
static_assert(StepCount <= StepTableWords, "four 32-word tables hold the step table");
static_assert(StepCount > 2 * WordLanes, "the high table pair is needed");

// The step table as 16-bit words in four vectors; entries past 88 are never selected.
alignas(64) constexpr std::array<std::int16_t, StepTableWords> StepWords = [] {
  std::array<std::int16_t, StepTableWords> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = i < StepTable.size() ? StepTable[i] : 0;
  return table;
}();

ADPCM_AVX512 inline __m512i LoadVector(const void* p) { return _mm512_loadu_si512(p); }

// In-register transpose of a 16 x 16 matrix of 32-bit values: rows[i] element j becomes rows[j]
// element i. Unpacks pair up rows within 128-bit blocks, the block shuffles move whole blocks.
ADPCM_AVX512 inline void Transpose16(__m512i (&rows)[Lanes]) {
  __m512i t[Lanes];
  for (int i = 0; i < Lanes; i += 2) {
    t[i] = _mm512_unpacklo_epi32(rows[i], rows[i + 1]);
    t[i + 1] = _mm512_unpackhi_epi32(rows[i], rows[i + 1]);
  }
  // rows[4i + m], 128-bit block b: column 4b + m of rows 4i..4i + 3.
  for (int i = 0; i < Lanes; i += 4) {
    rows[i] = _mm512_unpacklo_epi64(t[i], t[i + 2]);
    rows[i + 1] = _mm512_unpackhi_epi64(t[i], t[i + 2]);
    rows[i + 2] = _mm512_unpacklo_epi64(t[i + 1], t[i + 3]);
    rows[i + 3] = _mm512_unpackhi_epi64(t[i + 1], t[i + 3]);
  }
  constexpr int EvenBlocks = 0x88;  // blocks 0, 2 of a, then 0, 2 of b
  constexpr int OddBlocks = 0xDD;   // blocks 1, 3 of a, then 1, 3 of b
  for (int m = 0; m < 4; ++m) {
    const __m512i x0 = _mm512_shuffle_i32x4(rows[m], rows[4 + m], EvenBlocks);
    const __m512i x1 = _mm512_shuffle_i32x4(rows[m], rows[4 + m], OddBlocks);
    const __m512i y0 = _mm512_shuffle_i32x4(rows[8 + m], rows[12 + m], EvenBlocks);
    const __m512i y1 = _mm512_shuffle_i32x4(rows[8 + m], rows[12 + m], OddBlocks);
    t[m] = _mm512_shuffle_i32x4(x0, y0, EvenBlocks);
    t[8 + m] = _mm512_shuffle_i32x4(x0, y0, OddBlocks);
    t[4 + m] = _mm512_shuffle_i32x4(x1, y1, EvenBlocks);
    t[12 + m] = _mm512_shuffle_i32x4(x1, y1, OddBlocks);
  }
  for (int i = 0; i < Lanes; ++i) rows[i] = t[i];
}

// Constants of the quantiser, loaded once per pass.
struct Quantiser {
  __m512i steps[4];
  __m512i indexDelta;
  __m512i highTableFrom;
};

ADPCM_AVX512 inline Quantiser MakeQuantiser() {
  Quantiser q;
  for (int i = 0; i < 4; ++i)
    q.steps[i] = LoadVector(&StepWords[static_cast<std::size_t>(i) * WordLanes]);
  alignas(64) std::int32_t delta[Lanes] = {};
  for (int i = 0; i < CodesPerWord; ++i)
    delta[i] = IndexDeltaByMagnitude[static_cast<std::size_t>(i)];
  q.indexDelta = LoadVector(delta);
  q.highTableFrom = _mm512_set1_epi32(2 * WordLanes - 1);
  return q;
}

// Codes one sample in every lane of a chain; returns the 4-bit codes. The word permutes look the
// step up by the index's low 6 bits in both table pairs; the mask keeps only the low 16-bit half
// of each lane, so the step arrives zero-extended.
ADPCM_AVX512 inline __m512i CodeSamples(const Quantiser& q, __m512i sample, __m512i& predictor,
                                        __m512i& stepIndex) {
  constexpr __mmask32 LowHalves = 0x55555555u;
  const __m512i low = _mm512_maskz_permutex2var_epi16(LowHalves, q.steps[0], stepIndex, q.steps[1]);
  const __m512i high =
      _mm512_maskz_permutex2var_epi16(LowHalves, q.steps[2], stepIndex, q.steps[3]);
  const __m512i step =
      _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(stepIndex, q.highTableFrom), low, high);

  const __m512i difference = _mm512_sub_epi32(sample, predictor);
  const __mmask16 negative = _mm512_cmplt_epi32_mask(difference, _mm512_setzero_si512());
  __m512i left = _mm512_abs_epi32(difference);
  const __mmask16 stepBit = _mm512_cmpge_epi32_mask(left, step);
  left = _mm512_mask_sub_epi32(left, stepBit, left, step);
  const __m512i half = _mm512_srli_epi32(step, 1);
  const __mmask16 halfBit = _mm512_cmpge_epi32_mask(left, half);
  left = _mm512_mask_sub_epi32(left, halfBit, left, half);
  const __m512i quarter = _mm512_srli_epi32(step, 2);
  const __mmask16 quarterBit = _mm512_cmpge_epi32_mask(left, quarter);
  left = _mm512_mask_sub_epi32(left, quarterBit, left, quarter);

  // Positive: sample - left + step / 8; negative: sample + left - step / 8.
  const __m512i towards = _mm512_sub_epi32(_mm512_srli_epi32(step, 3), left);
  __m512i next =
      _mm512_mask_sub_epi32(_mm512_add_epi32(sample, towards), negative, sample, towards);
  next = _mm512_max_epi32(next, _mm512_set1_epi32(SampleMin));
  predictor = _mm512_min_epi32(next, _mm512_set1_epi32(SampleMax));

  __m512i magnitude = _mm512_maskz_mov_epi32(stepBit, _mm512_set1_epi32(CodeStepBit));
  magnitude =
      _mm512_mask_or_epi32(magnitude, halfBit, magnitude, _mm512_set1_epi32(CodeHalfStepBit));
  magnitude =
      _mm512_mask_or_epi32(magnitude, quarterBit, magnitude, _mm512_set1_epi32(CodeQuarterStepBit));
  __m512i index = _mm512_add_epi32(stepIndex, _mm512_permutexvar_epi32(magnitude, q.indexDelta));
  index = _mm512_max_epi32(index, _mm512_setzero_si512());
  stepIndex = _mm512_min_epi32(index, _mm512_set1_epi32(MaxStepIndex));
  return _mm512_mask_or_epi32(magnitude, negative, magnitude, _mm512_set1_epi32(CodeSignBit));
}

// Sample lanes: the transposed input holds 32-bit words of two samples, low half first.
ADPCM_AVX512 inline __m512i LowSample(__m512i pair) {
  return _mm512_srai_epi32(_mm512_slli_epi32(pair, 16), 16);
}
ADPCM_AVX512 inline __m512i HighSample(__m512i pair) { return _mm512_srai_epi32(pair, 16); }

template <int Channels>
struct Layout {
  static constexpr int Groups = Chains / Channels;                     // vectors of lanes
  static constexpr int PairsPerPiece = FramesPerPiece * Channels / 2;  // 32-bit pairs of a piece
  static constexpr int OutWords = BlockSizeFor(Channels) / DataWordBytes;  // words of a block
  static constexpr int OutParts = (OutWords + Lanes - 1) / Lanes;  // transposes per block row
  static_assert(Groups * Channels == Chains);
  static_assert(PairsPerPiece % Lanes == 0);
};

// Frame 8 * word + J + 1 of `channel` from a group's transposed pairs. In mono a pair holds two
// consecutive frames, in stereo one frame's two channels; the pair after the piece is all zeros
// and stands for the zero frame 64.
template <int Channels, int J>
ADPCM_AVX512 inline __m512i SampleOf(const __m512i* pairs, int word, int channel) {
  constexpr int Frame = J + 1;  // within the word's eight frames, frame 8 * word + Frame
  if constexpr (Channels == 1) {
    const __m512i pair = _mm512_load_si512(&pairs[CodesPerWord / 2 * word + Frame / 2]);
    return (Frame % 2) == 0 ? LowSample(pair) : HighSample(pair);
  } else {
    const __m512i pair = _mm512_load_si512(&pairs[CodesPerWord * word + Frame]);
    return channel == 0 ? LowSample(pair) : HighSample(pair);
  }
}

// Codes frame J of the current word in every chain; chain c is channel c % Channels of lane
// group c / Channels.
template <int Channels, int J, std::size_t Pairs>
ADPCM_AVX512 inline void CodeFrame(const Quantiser& q, const __m512i (*pairs)[Pairs], int word,
                                   __m512i (&predictor)[Chains], __m512i (&stepIndex)[Chains],
                                   __m512i (&words)[Chains]) {
  for (int c = 0; c < Chains; ++c) {
    const __m512i sample = SampleOf<Channels, J>(pairs[c / Channels], word, c % Channels);
    const __m512i code = CodeSamples(q, sample, predictor[c], stepIndex[c]);
    words[c] = J == 0 ? code : _mm512_or_si512(words[c], _mm512_slli_epi32(code, CodeBits * J));
  }
}

template <int Channels, std::size_t Pairs, int... J>
ADPCM_AVX512 inline void CodeWord(const Quantiser& q, const __m512i (*pairs)[Pairs], int word,
                                  __m512i (&predictor)[Chains], __m512i (&stepIndex)[Chains],
                                  __m512i (&words)[Chains], std::integer_sequence<int, J...>) {
  (CodeFrame<Channels, J>(q, pairs, word, predictor, stepIndex, words), ...);
}

template <int Channels>
ADPCM_AVX512 void Speculate(const SpeculationJob& job) {
  using L = Layout<Channels>;
  const LanePlan& plan = job.plan;
  const std::size_t pieceSamples = std::size_t{FramesPerPiece} * Channels;
  const std::size_t blockBytes = BlockSizeFor(Channels);
  const Quantiser q = MakeQuantiser();

  // Per group: the transposed pairs of the lanes' pieces plus the zero pair, and the coded words
  // of the lanes in block order (headers, then data words with the channels alternating) padded
  // to whole transposes. The padding is never stored.
  __m512i pairs[L::Groups][L::PairsPerPiece + 1];
  __m512i coded[L::Groups][L::OutParts * Lanes];
  alignas(64) std::int32_t endIndex[Chains][Lanes];
  for (int g = 0; g < L::Groups; ++g) {
    pairs[g][L::PairsPerPiece] = _mm512_setzero_si512();
    for (__m512i& v : coded[g]) v = _mm512_setzero_si512();
  }

  // Lane 0 of group 0 starts from the truth, every other lane from the pre-roll start.
  __m512i stepIndex[Chains];
  for (int c = 0; c < Chains; ++c) {
    const __m512i guess = _mm512_set1_epi32(PrerollStartIndex);
    stepIndex[c] =
        c < Channels ? _mm512_mask_mov_epi32(guess, 1, _mm512_set1_epi32(job.trueIndex[c])) : guess;
  }

  for (std::uint32_t step = 0; step < plan.steps; ++step) {
    for (int g = 0; g < L::Groups; ++g) {
      const std::int16_t* rows[Lanes];
      for (int i = 0; i < Lanes; ++i) {
        rows[i] = job.pcm +
                  plan.ReadBlock(static_cast<std::uint32_t>(g * Lanes + i), step) * pieceSamples;
      }
      for (int col = 0; col < L::PairsPerPiece; col += Lanes) {
        __m512i m[Lanes];
        for (int i = 0; i < Lanes; ++i) m[i] = LoadVector(rows[i] + 2 * col);
        Transpose16(m);
        for (int i = 0; i < Lanes; ++i) pairs[g][col + i] = m[i];
      }
    }

    __m512i predictor[Chains];
    for (int c = 0; c < Chains; ++c) {
      const __m512i first = SampleOf<Channels, -1>(pairs[c / Channels], 0, c % Channels);
      predictor[c] = first;
      coded[c / Channels][c % Channels] =
          _mm512_or_si512(_mm512_slli_epi32(stepIndex[c], HeaderStepShift),
                          _mm512_and_si512(first, _mm512_set1_epi32(0xFFFF)));
    }
    for (int w = 0; w < WordsPerChain; ++w) {
      __m512i words[Chains];
      CodeWord<Channels>(q, pairs, w, predictor, stepIndex, words,
                         std::make_integer_sequence<int, CodesPerWord>{});
      for (int c = 0; c < Chains; ++c)
        coded[c / Channels][Channels * (1 + w) + c % Channels] = words[c];
    }
    for (int c = 0; c < Chains; ++c) _mm512_store_si512(endIndex[c], stepIndex[c]);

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
      for (int part = 0; part < L::OutParts; ++part) {
        constexpr int Full = Lanes;
        const int count = L::OutWords - part * Full < Full ? L::OutWords - part * Full : Full;
        const auto mask = static_cast<__mmask16>((1u << count) - 1u);
        __m512i m[Lanes];
        for (int i = 0; i < Lanes; ++i) m[i] = coded[g][part * Lanes + i];
        Transpose16(m);
        for (int i = 0; i < Lanes; ++i) {
          if (owns[i]) _mm512_mask_storeu_epi32(out[i] + part * Lanes * DataWordBytes, mask, m[i]);
        }
      }
    }
  }
}

}  // namespace

std::uint32_t Avx512LaneCount(std::int32_t channels) {
  return static_cast<std::uint32_t>(Lanes * Chains / channels);
}

void SpeculateAvx512(const SpeculationJob& job) {
  if (job.channels == 1) {
    Speculate<1>(job);
  } else {
    Speculate<2>(job);
  }
}

}  // namespace adpcm_batch
