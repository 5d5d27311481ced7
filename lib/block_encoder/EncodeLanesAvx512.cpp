// The AVX-512 speculative kernel: the skeleton of EncodeLanesSkeleton.h over 16 lanes of 32-bit
// integers per vector, each lane one segment of the pass.
//
// The quantiser runs in mask form, and the step comes from the table held in four registers as
// 16-bit words, by two-register word permutes, instead of a gather.
// Built on x86-64 only; every function here carries the AVX-512 target attribute, and the
// skeleton's functions receive it through ADPCM_LANE_TARGET.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_encoder/LaneKernelsDefinition.h"
#include "block_encoder/ScalarCoder.h"
#include "common/AdpcmFormat.h"

// GCC 12 reports uninitialised uses inside its own AVX-512 intrinsics header (the undefined-vector
// operands of unmasked forms, initialised from themselves); the warnings are about the header,
// not this code, and show only where its functions are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define ADPCM_LANE_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#include "block_encoder/EncodeLanesSkeleton.h"

namespace adpcm {

namespace batch {
namespace {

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

struct Avx512Ops {
  using Vector = __m512i;
  static constexpr int Lanes = 16;

  ADPCM_LANE_TARGET static Vector Load(const void* p) { return _mm512_loadu_si512(p); }
  ADPCM_LANE_TARGET static void Store(void* p, Vector v) { _mm512_storeu_si512(p, v); }
  ADPCM_LANE_TARGET static void StoreWords(void* p, Vector v, int count) {
    _mm512_mask_storeu_epi32(p, static_cast<__mmask16>((1u << count) - 1u), v);
  }
  ADPCM_LANE_TARGET static Vector Zero() { return _mm512_setzero_si512(); }
  ADPCM_LANE_TARGET static Vector Broadcast(std::int32_t x) { return _mm512_set1_epi32(x); }
  ADPCM_LANE_TARGET static Vector Or(Vector a, Vector b) { return _mm512_or_si512(a, b); }
  ADPCM_LANE_TARGET static Vector And(Vector a, Vector b) { return _mm512_and_si512(a, b); }
  ADPCM_LANE_TARGET static Vector ShiftLeft(Vector v, int n) {
    return _mm512_slli_epi32(v, static_cast<unsigned>(n));
  }
  ADPCM_LANE_TARGET static Vector ShiftRightSigned(Vector v, int n) {
    return _mm512_srai_epi32(v, static_cast<unsigned>(n));
  }

  // In-register transpose of a 16 x 16 matrix of 32-bit values. Unpacks pair up rows within
  // 128-bit blocks, the block shuffles move whole blocks.
  ADPCM_LANE_TARGET static void Transpose(Vector (&rows)[Lanes]) {
    Vector t[Lanes];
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
      const Vector x0 = _mm512_shuffle_i32x4(rows[m], rows[4 + m], EvenBlocks);
      const Vector x1 = _mm512_shuffle_i32x4(rows[m], rows[4 + m], OddBlocks);
      const Vector y0 = _mm512_shuffle_i32x4(rows[8 + m], rows[12 + m], EvenBlocks);
      const Vector y1 = _mm512_shuffle_i32x4(rows[8 + m], rows[12 + m], OddBlocks);
      t[m] = _mm512_shuffle_i32x4(x0, y0, EvenBlocks);
      t[8 + m] = _mm512_shuffle_i32x4(x0, y0, OddBlocks);
      t[4 + m] = _mm512_shuffle_i32x4(x1, y1, EvenBlocks);
      t[12 + m] = _mm512_shuffle_i32x4(x1, y1, OddBlocks);
    }
    for (int i = 0; i < Lanes; ++i) rows[i] = t[i];
  }

  struct Quantiser {
    Vector steps[4];
    Vector indexDelta;
    Vector highTableFrom;
  };

  ADPCM_LANE_TARGET static Quantiser MakeQuantiser() {
    Quantiser q;
    for (int i = 0; i < 4; ++i) {
      q.steps[i] = Load(&StepWords[static_cast<std::size_t>(i) * WordLanes]);
    }
    std::int32_t delta[Lanes] = {};
    for (int i = 0; i < CodesPerWord; ++i) {
      delta[i] = IndexDeltaByMagnitude[static_cast<std::size_t>(i)];
    }
    q.indexDelta = Load(delta);
    q.highTableFrom = _mm512_set1_epi32(2 * WordLanes - 1);
    return q;
  }

  // The word permutes look the step up by the index's low 6 bits in both table pairs; the mask
  // keeps only the low 16-bit half of each lane, so the step arrives zero-extended.
  ADPCM_LANE_TARGET static Vector CodeSamples(const Quantiser& q, Vector sample, Vector& predictor,
                                              Vector& stepIndex) {
    constexpr __mmask32 LowHalves = 0x55555555u;
    const Vector low =
        _mm512_maskz_permutex2var_epi16(LowHalves, q.steps[0], stepIndex, q.steps[1]);
    const Vector high =
        _mm512_maskz_permutex2var_epi16(LowHalves, q.steps[2], stepIndex, q.steps[3]);
    const Vector step =
        _mm512_mask_blend_epi32(_mm512_cmpgt_epi32_mask(stepIndex, q.highTableFrom), low, high);

    const Vector difference = _mm512_sub_epi32(sample, predictor);
    const __mmask16 negative = _mm512_cmplt_epi32_mask(difference, _mm512_setzero_si512());
    Vector left = _mm512_abs_epi32(difference);
    const __mmask16 stepBit = _mm512_cmpge_epi32_mask(left, step);
    left = _mm512_mask_sub_epi32(left, stepBit, left, step);
    const Vector half = _mm512_srli_epi32(step, 1);
    const __mmask16 halfBit = _mm512_cmpge_epi32_mask(left, half);
    left = _mm512_mask_sub_epi32(left, halfBit, left, half);
    const Vector quarter = _mm512_srli_epi32(step, 2);
    const __mmask16 quarterBit = _mm512_cmpge_epi32_mask(left, quarter);
    left = _mm512_mask_sub_epi32(left, quarterBit, left, quarter);

    // Positive: sample - left + step / 8; negative: sample + left - step / 8.
    const Vector towards = _mm512_sub_epi32(_mm512_srli_epi32(step, 3), left);
    Vector next =
        _mm512_mask_sub_epi32(_mm512_add_epi32(sample, towards), negative, sample, towards);
    next = _mm512_max_epi32(next, _mm512_set1_epi32(SampleMin));
    predictor = _mm512_min_epi32(next, _mm512_set1_epi32(SampleMax));

    Vector magnitude = _mm512_maskz_mov_epi32(stepBit, _mm512_set1_epi32(CodeStepBit));
    magnitude =
        _mm512_mask_or_epi32(magnitude, halfBit, magnitude, _mm512_set1_epi32(CodeHalfStepBit));
    magnitude = _mm512_mask_or_epi32(magnitude, quarterBit, magnitude,
                                     _mm512_set1_epi32(CodeQuarterStepBit));
    Vector index = _mm512_add_epi32(stepIndex, _mm512_permutexvar_epi32(magnitude, q.indexDelta));
    index = _mm512_max_epi32(index, _mm512_setzero_si512());
    stepIndex = _mm512_min_epi32(index, _mm512_set1_epi32(MaxStepIndex));
    return _mm512_mask_or_epi32(magnitude, negative, magnitude, _mm512_set1_epi32(CodeSignBit));
  }
};

}  // namespace

template <>
struct LanePath<KernelPath::Avx512> : SkeletonLanes<Avx512Ops> {};
template struct LaneKernels<KernelPath::Avx512>;

}  // namespace batch

}  // namespace adpcm
