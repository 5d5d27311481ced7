// AVX-512 batch kernel: 16 blocks per vector, one block per 32-bit lane.
// Built on x86-64 only, like every AVX kernel (see common/CMakeLists.txt).
//
// Lane layout. Lane l holds block l of 16 consecutive blocks: its predictor (sign extended), its
// step index and its current data word, shifted so bits 0..3 are the next nibble. Header and data
// words come in by gather at byte offsets l * 36, nine gathers per 16 blocks.
//
// Per nibble no table is gathered: the step comes from the 89-entry step table held in six
// registers (three two-register permutes of 32 entries, picked by the index's range), the
// difference is built from the step as the IMA rule does (step >> 3, plus step, step >> 1 and
// step >> 2 under the three magnitude bits, negated under the sign bit), and the index moves by
// IndexTable through a one-register permute. A gather per nibble measured 1.5 times slower here
// even with four groups in flight, since every nibble's gather waits on the previous one. The
// predictor is clamped in 32 bits, which equals the serial decoder's wrap-aware 16-bit clamp (see
// BatchTable.h).
//
// Output. The eight sample vectors of a chunk (one row per sample, one lane per block; the chunks
// and the loop over them are DecodeLanesSkeleton.h's) are saturate-packed to 16 bits (exact: every
// value is already clamped) and transposed inside each 128-bit lane, leaving block 4L+k in 128-bit
// lane L of vector k; sixteen 16-byte stores put them in place.
//
// Stereo. The same lanes decode 8 stereo blocks straight from their 72-byte layout (lanes 2j and
// 2j+1 are the left and right channel of block j). After the pack, a left/right pair of 16-bit
// samples is one 32-bit frame, so the transpose runs on 32-bit units and leaves 4 frames of one
// block per 128-bit piece: the chunk's 8 frames go out interleaved with two 16-byte stores.
#include "block_decoder/DecodeKernelsDefinition.h"

// g++ 12's AVX-512 headers initialise their "undefined" vectors from themselves, which its own
// uninitialised-use warnings then flag inside the header; the warnings are silenced for the header's
// lines only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"

#define ADPCM_LANE_TARGET [[gnu::target("avx512f,avx512bw,avx512vl")]]
#include "block_decoder/DecodeLanesSkeleton.h"

namespace adpcm {

namespace batch {
namespace {

constexpr std::size_t Lanes = 16;
constexpr int HeaderSampleShift = 16;
constexpr int GatherScaleBytes = 1;
constexpr unsigned HalfStepShift = 1;
constexpr unsigned QuarterStepShift = 2;
constexpr unsigned EighthStepShift = 3;

template <class Layout>
constexpr std::array<std::int32_t, Lanes> LaneOffsets = [] {
  std::array<std::int32_t, Lanes> offsets{};
  for (std::size_t l = 0; l < Lanes; ++l) offsets[l] = static_cast<std::int32_t>(Layout::LaneOffset(l));
  return offsets;
}();

// The step table padded to three slices of 32 entries, the reach of one two-register permute.
// Entries past 88 are never selected, since the index stays in 0..88.
constexpr std::size_t SliceEntries = 2 * Lanes;
constexpr std::size_t StepSlices = 3;
constexpr std::size_t StepRegisters = StepSlices * 2;
static_assert(StepSlices * SliceEntries >= StepCount && (StepSlices - 1) * SliceEntries < StepCount);

constexpr std::array<std::int32_t, StepSlices * SliceEntries> PaddedSteps = [] {
  std::array<std::int32_t, StepSlices * SliceEntries> steps{};
  for (std::size_t i = 0; i < steps.size(); ++i) steps[i] = StepTable[std::min<std::size_t>(i, MaxStepIndex)];
  return steps;
}();

constexpr std::array<std::int32_t, CodeCount> IndexMoves = [] {
  std::array<std::int32_t, CodeCount> moves{};
  for (std::size_t n = 0; n < moves.size(); ++n) moves[n] = IndexTable[n];
  return moves;
}();
static_assert(IndexMoves.size() == Lanes, "one register holds the index moves");

struct Constants {
  __m512i offsets;  // byte offset of each lane's block
  __m512i nibbleMask;
  __m512i sampleMin;
  __m512i sampleMax;
  __m512i maxIndex;
  __m512i middleSlice;  // first index of the second slice
  __m512i highSlice;    // first index of the third slice
  __m512i signBit;
  __m512i stepBit;
  __m512i halfStepBit;
  __m512i quarterStepBit;
  __m512i indexMoves;
  __m512i steps[StepRegisters];
};

// A plain array in a struct: std::array<__m512i> would drop the vector type's alignment attribute.
constexpr std::size_t QuadVectors = 4;
struct Quad {
  __m512i v[QuadVectors];
};

struct LaneState {
  __m512i predictor;
  __m512i index;
  __m512i word;
};

// Decodes one vector of blocks at a time: the per-nibble work is long enough to cover its own two
// short dependency chains (predictor and index); interleaving a second group measured slower, as
// the extra state no longer fits the register file.
struct Avx512Ops {
  using Vector = __m512i;
  using Constants = batch::Constants;
  using LaneState = batch::LaneState;
  static constexpr std::size_t Lanes = batch::Lanes;
  using MonoLayout = batch::MonoLayout<Lanes>;
  using StereoLayout = batch::StereoLayout<Lanes>;
  static constexpr WordLoad Words = WordLoad::ByChunk;
  static constexpr std::size_t Groups = 1;
  using Rows = RowsOf<Avx512Ops>;

  ADPCM_LANE_TARGET static __m512i Broadcast(std::uint32_t value) {
    return _mm512_set1_epi32(static_cast<int>(value));
  }

  template <class Layout>
  ADPCM_LANE_TARGET static Constants MakeConstants() {
    Constants k;
    k.offsets = _mm512_loadu_si512(LaneOffsets<Layout>.data());
    k.nibbleMask = Broadcast(BatchNibbleMask);
    k.sampleMin = _mm512_set1_epi32(SampleMin);
    k.sampleMax = _mm512_set1_epi32(SampleMax);
    k.maxIndex = Broadcast(MaxStepIndex);
    k.middleSlice = Broadcast(SliceEntries);
    k.highSlice = Broadcast(2 * SliceEntries);
    k.signBit = Broadcast(CodeSignBit);
    k.stepBit = Broadcast(CodeStepBit);
    k.halfStepBit = Broadcast(CodeHalfStepBit);
    k.quarterStepBit = Broadcast(CodeQuarterStepBit);
    k.indexMoves = _mm512_loadu_si512(IndexMoves.data());
    for (std::size_t r = 0; r < StepRegisters; ++r) {
      k.steps[r] = _mm512_loadu_si512(PaddedSteps.data() + r * Lanes);
    }
    return k;
  }

  // Unoptimised, g++ 12 expands the gather as a macro that passes an all-ones __mmask16 constant
  // to a builtin taking a signed short; that conversion is the header's and is silenced here only.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-conversion"
#endif
  ADPCM_LANE_TARGET static __m512i GatherWord(const Constants& k, const std::uint8_t* at) {
    return _mm512_i32gather_epi32(k.offsets, at, GatherScaleBytes);
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

  // Reads the header words; returns the header samples, the first row of chunk 0.
  ADPCM_LANE_TARGET static __m512i StartLanes(const Constants& k, const std::uint8_t* blocks,
                                         LaneState& s) {
    const __m512i header = GatherWord(k, blocks);
    s.predictor = _mm512_srai_epi32(_mm512_slli_epi32(header, HeaderSampleShift), HeaderSampleShift);
    s.index = _mm512_min_epu32(
        _mm512_and_si512(_mm512_srli_epi32(header, HeaderStepShift), Broadcast(BatchHeaderIndexMask)),
        k.maxIndex);
    return s.predictor;
  }

  // The data word moves on by a nibble per call, so nibble j is always its lowest.
  ADPCM_LANE_TARGET static __m512i DecodeNibble(const Constants& k, LaneState& s, std::size_t) {
    const __m512i nibble = _mm512_and_si512(s.word, k.nibbleMask);
    s.word = _mm512_srli_epi32(s.word, CodeBits);

    // The permutes use the low five bits of the index; the range picks the slice.
    const __m512i low = _mm512_permutex2var_epi32(k.steps[0], s.index, k.steps[1]);
    const __m512i middle = _mm512_permutex2var_epi32(k.steps[2], s.index, k.steps[3]);
    const __m512i high = _mm512_permutex2var_epi32(k.steps[4], s.index, k.steps[5]);
    const __mmask16 inMiddle = _mm512_cmpge_epi32_mask(s.index, k.middleSlice);
    const __mmask16 inHigh = _mm512_cmpge_epi32_mask(s.index, k.highSlice);
    const __m512i step = _mm512_mask_mov_epi32(_mm512_mask_mov_epi32(low, inMiddle, middle), inHigh, high);

    __m512i difference = _mm512_srli_epi32(step, EighthStepShift);
    difference = _mm512_mask_add_epi32(difference, _mm512_test_epi32_mask(nibble, k.stepBit),
                                       difference, step);
    difference = _mm512_mask_add_epi32(difference, _mm512_test_epi32_mask(nibble, k.halfStepBit),
                                       difference, _mm512_srli_epi32(step, HalfStepShift));
    difference = _mm512_mask_add_epi32(difference, _mm512_test_epi32_mask(nibble, k.quarterStepBit),
                                       difference, _mm512_srli_epi32(step, QuarterStepShift));
    difference = _mm512_mask_sub_epi32(difference, _mm512_test_epi32_mask(nibble, k.signBit),
                                       _mm512_setzero_si512(), difference);
    const __m512i sum = _mm512_add_epi32(s.predictor, difference);
    s.predictor = _mm512_min_epi32(_mm512_max_epi32(sum, k.sampleMin), k.sampleMax);

    const __m512i moved = _mm512_add_epi32(s.index, _mm512_permutexvar_epi32(nibble, k.indexMoves));
    s.index = _mm512_min_epi32(_mm512_max_epi32(moved, _mm512_setzero_si512()), k.maxIndex);
    return s.predictor;
  }

  // Where the transposed vector v's piece in 128-bit lane `lane` goes, in samples from the chunk's
  // place in the first block. Mono: vector v holds, in 128-bit lane L, the chunk of block 4L + v.
  template <class Layout>
  static constexpr std::size_t ChunkPlace(std::size_t lane, std::size_t v) {
    if constexpr (Layout::Channels == 1) {
      return (lane * QuadVectors + v) * BlockSamples<Layout>;
    } else {
      // Stereo: vectors 0, 1 hold frames 0..3 and 4..7 of block 2L, vectors 2, 3 those of 2L + 1.
      constexpr std::size_t framesPerVector = ChunkSamples / 2;
      return (lane * 2 + v / 2) * BlockSamples<Layout> + v % 2 * framesPerVector * Layout::Channels;
    }
  }

  // Stores 128-bit lane Lane of the four transposed vectors.
  template <class Layout, int Lane>
  ADPCM_LANE_TARGET static void StoreLane(const Quad& z, std::int16_t* out) {
    for (std::size_t v = 0; v < QuadVectors; ++v) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ChunkPlace<Layout>(static_cast<std::size_t>(Lane), v)),
                       _mm512_extracti32x4_epi32(z.v[v], Lane));
    }
  }

  // The group is one vector: rows.row[r] holds sample r of the chunk for each lane; out is the
  // chunk's place in the first block.
  template <class Layout>
  ADPCM_LANE_TARGET static void StoreChunk(const Rows* group, std::int16_t* out) {
    const Rows& rows = *group;
    Quad z;
    if constexpr (Layout::Channels == 1) {
      // Per 128-bit lane L (blocks 4L..4L+3, "bN" below), sample rows rN:
      const __m512i p01 = _mm512_packs_epi32(rows.row[0], rows.row[1]);  // r0 b0..3, r1 b0..3
      const __m512i p23 = _mm512_packs_epi32(rows.row[2], rows.row[3]);
      const __m512i p45 = _mm512_packs_epi32(rows.row[4], rows.row[5]);
      const __m512i p67 = _mm512_packs_epi32(rows.row[6], rows.row[7]);
      const __m512i q0 = _mm512_unpacklo_epi16(p01, p23);  // r0 b0, r2 b0, r0 b1, r2 b1, ...
      const __m512i q1 = _mm512_unpackhi_epi16(p01, p23);  // r1 b0, r3 b0, r1 b1, r3 b1, ...
      const __m512i q2 = _mm512_unpacklo_epi16(p45, p67);
      const __m512i q3 = _mm512_unpackhi_epi16(p45, p67);
      const __m512i aLo = _mm512_unpacklo_epi16(q0, q1);  // r0..3 of b0, r0..3 of b1
      const __m512i aHi = _mm512_unpackhi_epi16(q0, q1);  // r0..3 of b2, r0..3 of b3
      const __m512i bLo = _mm512_unpacklo_epi16(q2, q3);  // r4..7 of b0, r4..7 of b1
      const __m512i bHi = _mm512_unpackhi_epi16(q2, q3);
      z = {{_mm512_unpacklo_epi64(aLo, bLo), _mm512_unpackhi_epi64(aLo, bLo),
            _mm512_unpacklo_epi64(aHi, bHi), _mm512_unpackhi_epi64(aHi, bHi)}};
    } else {
      // Per 128-bit lane L (stereo blocks A = 2L and B = 2L+1), after the pack a 32-bit unit is the
      // frame of one block at one row: A0 is left and right of block A at row 0.
      const __m512i p01 = _mm512_packs_epi32(rows.row[0], rows.row[1]);  // A0 B0 A1 B1
      const __m512i p23 = _mm512_packs_epi32(rows.row[2], rows.row[3]);  // A2 B2 A3 B3
      const __m512i p45 = _mm512_packs_epi32(rows.row[4], rows.row[5]);
      const __m512i p67 = _mm512_packs_epi32(rows.row[6], rows.row[7]);
      const __m512i q0 = _mm512_unpacklo_epi32(p01, p23);  // A0 A2 B0 B2
      const __m512i q1 = _mm512_unpackhi_epi32(p01, p23);  // A1 A3 B1 B3
      const __m512i q2 = _mm512_unpacklo_epi32(p45, p67);  // A4 A6 B4 B6
      const __m512i q3 = _mm512_unpackhi_epi32(p45, p67);  // A5 A7 B5 B7
      z = {{_mm512_unpacklo_epi32(q0, q1), _mm512_unpacklo_epi32(q2, q3),     // A0..3, A4..7
            _mm512_unpackhi_epi32(q0, q1), _mm512_unpackhi_epi32(q2, q3)}};  // B0..3, B4..7
    }
    StoreLane<Layout, 0>(z, out);
    StoreLane<Layout, 1>(z, out);
    StoreLane<Layout, 2>(z, out);
    StoreLane<Layout, 3>(z, out);
  }

  ADPCM_LANE_TARGET static void LoadWord(const Constants& k, const std::uint8_t* at, LaneState& s) {
    s.word = GatherWord(k, at);
  }
};

}  // namespace

template <>
struct DecodePath<KernelPath::Avx512> : DecodeLanes<Avx512Ops> {};
template struct DecodeKernels<KernelPath::Avx512>;

}  // namespace batch

}  // namespace adpcm

#undef ADPCM_LANE_TARGET
