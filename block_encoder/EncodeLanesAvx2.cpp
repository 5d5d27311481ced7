// The AVX2 speculative kernel: the skeleton of EncodeLanesSkeleton.h over 8 lanes of 32-bit
// integers per vector, each lane one segment of the pass.
//
// AVX2 has no mask registers and no 32-bit permute over more than eight entries, so comparisons
// give all-ones lanes that select by AND, and the step comes from the table by a gather.
// Built on x86-64 only; every function here carries the AVX2 target attribute, and the skeleton's
// functions receive it through ADPCM_LANE_TARGET.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_encoder/LanePlan.h"
#include "block_encoder/ScalarCoder.h"
#include "common/AdpcmFormat.h"

#define ADPCM_LANE_TARGET __attribute__((target("avx2")))
#include "block_encoder/EncodeLanesSkeleton.h"

namespace adpcm {

namespace batch {
namespace {

struct Avx2Ops {
  using Vector = __m256i;
  static constexpr int Lanes = 8;

  ADPCM_LANE_TARGET static Vector Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  }
  ADPCM_LANE_TARGET static void Store(void* p, Vector v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
  }
  // No masked store: it is slow on some processors; the tail is a word or two.
  ADPCM_LANE_TARGET static void StoreWords(void* p, Vector v, int count) {
    if (count == Lanes) {
      Store(p, v);
    } else {
      std::int32_t row[Lanes];
      Store(row, v);
      std::memcpy(p, row, static_cast<std::size_t>(count) * sizeof(std::int32_t));
    }
  }
  ADPCM_LANE_TARGET static Vector Zero() { return _mm256_setzero_si256(); }
  ADPCM_LANE_TARGET static Vector Broadcast(std::int32_t x) { return _mm256_set1_epi32(x); }
  ADPCM_LANE_TARGET static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  ADPCM_LANE_TARGET static Vector And(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  ADPCM_LANE_TARGET static Vector ShiftLeft(Vector v, int n) { return _mm256_slli_epi32(v, n); }
  ADPCM_LANE_TARGET static Vector ShiftRightSigned(Vector v, int n) {
    return _mm256_srai_epi32(v, n);
  }

  // In-register transpose of an 8 x 8 matrix of 32-bit values. Unpacks pair up rows within
  // 128-bit halves, the half permutes swap the halves.
  ADPCM_LANE_TARGET static void Transpose(Vector (&rows)[Lanes]) {
    Vector t[Lanes];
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
    Vector indexDelta;
  };

  ADPCM_LANE_TARGET static Quantiser MakeQuantiser() {
    static_assert(IndexDeltaByMagnitude.size() == Lanes, "one vector holds the index moves");
    return Quantiser{Load(IndexDeltaByMagnitude.data())};
  }

  // `below` lanes are all ones where the left-over is under a level, so ANDNOT keeps the level
  // exactly where a bit is set.
  ADPCM_LANE_TARGET static Vector CodeSamples(const Quantiser& q, Vector sample, Vector& predictor,
                                              Vector& stepIndex) {
    const Vector step =
        _mm256_i32gather_epi32(StepTable32.data(), stepIndex, sizeof(std::int32_t));
    const Vector difference = _mm256_sub_epi32(sample, predictor);
    const Vector negative = _mm256_cmpgt_epi32(_mm256_setzero_si256(), difference);
    Vector left = _mm256_abs_epi32(difference);
    const Vector belowStep = _mm256_cmpgt_epi32(step, left);
    left = _mm256_sub_epi32(left, _mm256_andnot_si256(belowStep, step));
    const Vector half = _mm256_srli_epi32(step, 1);
    const Vector belowHalf = _mm256_cmpgt_epi32(half, left);
    left = _mm256_sub_epi32(left, _mm256_andnot_si256(belowHalf, half));
    const Vector quarter = _mm256_srli_epi32(step, 2);
    const Vector belowQuarter = _mm256_cmpgt_epi32(quarter, left);
    left = _mm256_sub_epi32(left, _mm256_andnot_si256(belowQuarter, quarter));

    // Positive: sample - left + step / 8; negative: sample + left - step / 8, by negating
    // `towards` as (x ^ -1) - (-1) where the lane is negative.
    const Vector towards = _mm256_sub_epi32(_mm256_srli_epi32(step, 3), left);
    const Vector signedTowards = _mm256_sub_epi32(_mm256_xor_si256(towards, negative), negative);
    Vector next = _mm256_add_epi32(sample, signedTowards);
    next = _mm256_max_epi32(next, _mm256_set1_epi32(SampleMin));
    predictor = _mm256_min_epi32(next, _mm256_set1_epi32(SampleMax));

    const Vector magnitude = _mm256_or_si256(
        _mm256_or_si256(_mm256_andnot_si256(belowStep, _mm256_set1_epi32(CodeStepBit)),
                        _mm256_andnot_si256(belowHalf, _mm256_set1_epi32(CodeHalfStepBit))),
        _mm256_andnot_si256(belowQuarter, _mm256_set1_epi32(CodeQuarterStepBit)));
    Vector index =
        _mm256_add_epi32(stepIndex, _mm256_permutevar8x32_epi32(q.indexDelta, magnitude));
    index = _mm256_max_epi32(index, _mm256_setzero_si256());
    stepIndex = _mm256_min_epi32(index, _mm256_set1_epi32(MaxStepIndex));
    return _mm256_or_si256(magnitude, _mm256_and_si256(negative, _mm256_set1_epi32(CodeSignBit)));
  }
};

}  // namespace

std::uint32_t Avx2LaneCount(std::int32_t channels) { return LaneCount<Avx2Ops>(channels); }

void SpeculateAvx2(const SpeculationJob& job) { Speculate<Avx2Ops>(job); }

}  // namespace batch

}  // namespace adpcm
