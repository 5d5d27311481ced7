// The AVX2 speculative kernel: the skeleton of EncodeLanes16Skeleton.h over 16 lanes of 16-bit
// integers per vector, each lane one segment of the pass, so a pass codes as many segments as
// the AVX-512 kernel's 32-bit lanes do.
//
// AVX2 has no mask registers and no word permute, so comparisons give all-ones lanes, and the
// step comes from the table by byte shuffles over 16-entry pieces of it (see StepsOf). Samples,
// predictor and step fit 16 bits; the 17-bit difference of sample and predictor is never formed,
// only its magnitude, which fits 16 unsigned bits (see Quantise).
// Built on x86-64 only; every function here carries the AVX2 target attribute, and the skeleton's
// functions receive it through ADPCM_LANE_TARGET.
#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_encoder/LaneKernelsDefinition.h"
#include "block_encoder/ScalarCoder.h"
#include "common/AdpcmFormat.h"
#include "common/StepPieces.h"

#define ADPCM_LANE_TARGET __attribute__((target("avx2")))
#include "block_encoder/EncodeLanes16Skeleton.h"

namespace adpcm {

namespace batch {
namespace {

// The step table's byte planes (common/StepPieces.h), 16 bytes a row, loaded into both halves.
static_assert(MaxStepIndex + IndexTable[7] < 0x80 &&
                  IndexTable[0] - (StepPieces - 1) * StepPieceEntries >= -0x80,
              "an index and its controls stay signed bytes, also before the clamp");
constexpr StepPieceTables<StepPieceEntries> LowStepBytes = MakeStepPieceTables<StepPieceEntries>(0);
constexpr StepPieceTables<StepPieceEntries> HighStepBytes = MakeStepPieceTables<StepPieceEntries>(8);

// The index move by 4-bit code, as bytes for the shuffle.
constexpr std::array<std::int8_t, CodeCount> IndexDeltaBytes = [] {
  std::array<std::int8_t, CodeCount> table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = static_cast<std::int8_t>(IndexTable[i]);
  }
  return table;
}();

constexpr int WordLanes = 8;  // 32-bit lanes of a vector

// No masked store for the tail of a block row: it is slow on some processors (RowStore).
struct Avx2Ops : RowStore<Avx2Ops, WordLanes> {
  using Vector = __m256i;
  static constexpr int Lanes = 16;
  static constexpr int WordLanes = batch::WordLanes;

  ADPCM_LANE_TARGET static Vector Load(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
  }
  ADPCM_LANE_TARGET static void Store(void* p, Vector v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
  }
  // The unpacks join lanes 0..3 and 8..11, and 4..7 and 12..15; the half permutes put them in
  // order.
  ADPCM_LANE_TARGET static void StoreJoined(std::int32_t* p, Vector low, Vector high) {
    const Vector first = _mm256_unpacklo_epi16(low, high);
    const Vector second = _mm256_unpackhi_epi16(low, high);
    Store(p, _mm256_permute2x128_si256(first, second, 0x20));
    Store(p + WordLanes, _mm256_permute2x128_si256(first, second, 0x31));
  }
  // Byte b of a pair's words: the unpacks make 16-bit halves of chain 0 (from the low half of
  // each 128-bit half) and of chain 1.
  ADPCM_LANE_TARGET static void StorePairWords(std::int32_t* first, std::int32_t* second,
                                               const Vector (&bytes)[DataWordBytes]) {
    StoreJoined(first, _mm256_unpacklo_epi8(bytes[0], bytes[1]),
                _mm256_unpacklo_epi8(bytes[2], bytes[3]));
    StoreJoined(second, _mm256_unpackhi_epi8(bytes[0], bytes[1]),
                _mm256_unpackhi_epi8(bytes[2], bytes[3]));
  }
  ADPCM_LANE_TARGET static Vector Zero() { return _mm256_setzero_si256(); }
  ADPCM_LANE_TARGET static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  ADPCM_LANE_TARGET static Vector ShiftLeft(Vector v, int n) { return _mm256_slli_epi16(v, n); }

  // In-register transpose of a 16 x 16 matrix of 16-bit values: the unpacks transpose the 8 x 8
  // blocks within 128-bit halves, rows 0..7 and rows 8..15 apart; the half permutes then join
  // the two blocks of each column.
  ADPCM_LANE_TARGET static void TransposeSamples(Vector (&rows)[Lanes]) {
    Vector half[2][WordLanes];
    for (int h = 0; h < 2; ++h) {
      const Vector* a = &rows[h * WordLanes];
      Vector t[WordLanes];
      Vector u[WordLanes];
      for (int i = 0; i < WordLanes; i += 2) {
        t[i] = _mm256_unpacklo_epi16(a[i], a[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi16(a[i], a[i + 1]);
      }
      // u[4i + m]: columns 2m, 2m + 1 of rows 4i..4i + 3 (of the half's columns).
      for (int i = 0; i < WordLanes; i += 4) {
        u[i] = _mm256_unpacklo_epi32(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi32(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi32(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi32(t[i + 1], t[i + 3]);
      }
      for (int m = 0; m < 4; ++m) {
        half[h][2 * m] = _mm256_unpacklo_epi64(u[m], u[4 + m]);
        half[h][2 * m + 1] = _mm256_unpackhi_epi64(u[m], u[4 + m]);
      }
    }
    constexpr int LowHalves = 0x20;   // low half of a, then low half of b
    constexpr int HighHalves = 0x31;  // high half of a, then high half of b
    for (int c = 0; c < WordLanes; ++c) {
      rows[c] = _mm256_permute2x128_si256(half[0][c], half[1][c], LowHalves);
      rows[WordLanes + c] = _mm256_permute2x128_si256(half[0][c], half[1][c], HighHalves);
    }
  }

  // In-register transpose of an 8 x 8 matrix of 32-bit values. Unpacks pair up rows within
  // 128-bit halves, the half permutes swap the halves.
  ADPCM_LANE_TARGET static void TransposeWords(Vector (&rows)[WordLanes]) {
    Vector t[WordLanes];
    for (int i = 0; i < WordLanes; i += 2) {
      t[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
      t[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
    }
    // rows[4i + m], half h: column 4h + m of rows 4i..4i + 3.
    for (int i = 0; i < WordLanes; i += 4) {
      rows[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
      rows[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
      rows[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
      rows[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    constexpr int LowHalves = 0x20;
    constexpr int HighHalves = 0x31;
    for (int m = 0; m < 4; ++m) {
      t[m] = _mm256_permute2x128_si256(rows[m], rows[4 + m], LowHalves);
      t[4 + m] = _mm256_permute2x128_si256(rows[m], rows[4 + m], HighHalves);
    }
    for (int i = 0; i < WordLanes; ++i) rows[i] = t[i];
  }

  // Samples and the predictor are kept offset by 32768 (sign bit flipped), as unsigned values
  // 0..65535: unsigned saturating arithmetic then clamps the predictor to the 16-bit range.
  ADPCM_LANE_TARGET static Vector CodedSamples(Vector v) {
    return _mm256_xor_si256(v, _mm256_set1_epi16(static_cast<std::int16_t>(0x8000)));
  }
  ADPCM_LANE_TARGET static Vector RawSamples(Vector v) { return CodedSamples(v); }

  // A pair of chains keeps its step indices as bytes: chain 0's lanes 0..7 and chain 1's lanes
  // 0..7 in the low half, lanes 8..15 of each in the high half, which is the order of the
  // 16-to-8-bit pack.
  ADPCM_LANE_TARGET static Vector PairIndices(Vector first, Vector second) {
    return _mm256_packus_epi16(first, second);
  }
  ADPCM_LANE_TARGET static Vector PlainIndices(Vector indices, int chain) {
    return chain == 0 ? _mm256_unpacklo_epi8(indices, _mm256_setzero_si256())
                      : _mm256_unpackhi_epi8(indices, _mm256_setzero_si256());
  }

  struct Quantiser {
    Vector lowSteps[StepPieces];
    Vector highSteps[StepPieces];
    Vector indexDelta;
  };

  ADPCM_LANE_TARGET static Vector BothHalves(const void* bytes16) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(bytes16)));
  }

  ADPCM_LANE_TARGET static Quantiser MakeQuantiser() {
    Quantiser q;
    for (int k = 0; k < StepPieces; ++k) {
      q.lowSteps[k] = BothHalves(LowStepBytes[static_cast<std::size_t>(k)].data());
      q.highSteps[k] = BothHalves(HighStepBytes[static_cast<std::size_t>(k)].data());
    }
    q.indexDelta = BothHalves(IndexDeltaBytes.data());
    return q;
  }

  // The steps of a pair of chains, from their index bytes: the low and the high plane of all 32
  // entries at once, then interleaved into the 16-bit steps of each chain.
  ADPCM_LANE_TARGET static void StepsOf(const Quantiser& q, Vector indices, Vector& first,
                                        Vector& second) {
    Vector low = _mm256_shuffle_epi8(q.lowSteps[0], indices);
    Vector high = _mm256_setzero_si256();
    for (int k = 1; k < StepPieces; ++k) {
      const Vector control =
          _mm256_sub_epi8(indices, _mm256_set1_epi8(static_cast<char>(StepPieceEntries * k)));
      low = _mm256_xor_si256(low, _mm256_shuffle_epi8(q.lowSteps[k], control));
      if (k >= FirstHighStepPiece) {
        high = k == FirstHighStepPiece
                   ? _mm256_shuffle_epi8(q.highSteps[k], control)
                   : _mm256_xor_si256(high, _mm256_shuffle_epi8(q.highSteps[k], control));
      }
    }
    first = _mm256_unpacklo_epi8(low, high);
    second = _mm256_unpackhi_epi8(low, high);
  }

  // Codes one sample in every lane of a pair of chains. The comparison masks of both chains are
  // packed to bytes (all ones or zero, kept by the signed saturation), and the codes made of them
  // at once:
  // code = 8 * negative + 4 * stepBit + 2 * halfBit + quarterBit
  //      = 15 + 8 * notNegative + 4 * noStep + 2 * noHalf + noQuarter with masks of -1 or 0.
  ADPCM_LANE_TARGET static Vector CodeSamples(const Quantiser& q, const Vector (&sample)[2],
                                              Vector (&predictor)[2], Vector& indices) {
    Vector step[2];
    StepsOf(q, indices, step[0], step[1]);
    Masks masks[2];
    for (int i = 0; i < 2; ++i) masks[i] = Quantise(sample[i], step[i], predictor[i]);
    Vector code = _mm256_packs_epi16(masks[0].notNegative, masks[1].notNegative);
    code = _mm256_add_epi8(code, code);
    code = _mm256_add_epi8(code, _mm256_packs_epi16(masks[0].noStep, masks[1].noStep));
    code = _mm256_add_epi8(code, code);
    code = _mm256_add_epi8(code, _mm256_packs_epi16(masks[0].noHalf, masks[1].noHalf));
    code = _mm256_add_epi8(code, code);
    code = _mm256_add_epi8(code, _mm256_packs_epi16(masks[0].noQuarter, masks[1].noQuarter));
    code = _mm256_add_epi8(code, _mm256_set1_epi8(CodeCount - 1));
    // Each index moves by its code's entry; an index of 0 moved down becomes -1 until the clamp.
    Vector index = _mm256_add_epi8(indices, _mm256_shuffle_epi8(q.indexDelta, code));
    index = _mm256_max_epi8(index, _mm256_setzero_si256());
    indices = _mm256_min_epi8(index, _mm256_set1_epi8(MaxStepIndex));
    return code;
  }

  // The outcome of one chain's quantiser: masks of all ones where the difference is not negative
  // and where each stage's code bit is clear.
  struct Masks {
    Vector notNegative;
    Vector noStep;
    Vector noHalf;
    Vector noQuarter;
  };

  // The quantiser of one chain, on samples and predictor in the offset form (unsigned). Their
  // difference needs 17 bits, but its magnitude, max - min of the two, fits 16 unsigned bits
  // (65535 at most), and a difference of 0 counts as not negative, as in EncodeBlock. A stage subtracts a level from
  // the left-over where the left-over is at least the level, as the unsigned minimum of the
  // left-over and its wrapping difference with the level (which wraps above the left-over exactly
  // when the level is larger); every level is at least 1, so the stage's code bit is set exactly
  // where the left-over changed.
  ADPCM_LANE_TARGET static Masks Quantise(Vector sample, Vector step, Vector& predictor) {
    const Vector larger = _mm256_max_epu16(sample, predictor);
    const Vector smaller = _mm256_min_epu16(sample, predictor);
    const Vector notNegative = _mm256_cmpeq_epi16(larger, sample);  // a difference of 0 too
    const Vector magnitude = _mm256_sub_epi16(larger, smaller);
    const Vector afterStep = _mm256_min_epu16(magnitude, _mm256_sub_epi16(magnitude, step));
    const Vector afterHalf =
        _mm256_min_epu16(afterStep, _mm256_sub_epi16(afterStep, _mm256_srli_epi16(step, 1)));
    const Vector left = _mm256_min_epu16(
        afterHalf, _mm256_sub_epi16(afterHalf, _mm256_srli_epi16(step, 2)));
    // All ones where the stage's bit is clear.
    const Vector noStep = _mm256_cmpeq_epi16(afterStep, magnitude);
    const Vector noHalf = _mm256_cmpeq_epi16(afterHalf, afterStep);
    const Vector noQuarter = _mm256_cmpeq_epi16(left, afterHalf);

    // Positive: sample - left + step / 8 = predictor + (magnitude - left + step / 8); negative:
    // predictor minus the same. That move is the levels subtracted plus step / 8, at most
    // 32767 + 16383 + 8191 + 4095, so it fits 16 unsigned bits; the saturating add or subtract
    // is the clamp. raised >= lowered, so the minimum picks raised where notNegative is all ones
    // and lowered elsewhere (cheaper than a byte blend on some processors).
    const Vector move =
        _mm256_add_epi16(_mm256_sub_epi16(magnitude, left), _mm256_srli_epi16(step, 3));
    const Vector raised = _mm256_adds_epu16(predictor, move);
    const Vector lowered = _mm256_subs_epu16(predictor, move);
    predictor = _mm256_min_epu16(raised, _mm256_or_si256(lowered, notNegative));

    return Masks{notNegative, noStep, noHalf, noQuarter};
  }
};

}  // namespace

template <>
struct LanePath<KernelPath::Avx2> : NarrowSkeletonLanes<Avx2Ops> {};
template struct LaneKernels<KernelPath::Avx2>;

}  // namespace batch

}  // namespace adpcm
