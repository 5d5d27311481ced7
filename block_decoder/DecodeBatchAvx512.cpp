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
// Output. The samples of one block are written in chunks of 8: chunk 0 is the header sample and
// nibbles 0..6, chunk c > 0 is nibble 7 of word c-1 and nibbles 0..6 of word c, so eight chunks
// fill the 64 samples with no overhang into the next block. The eight sample vectors of a chunk
// (one row per sample, one lane per block) are saturate-packed to 16 bits (exact: every value is
// already clamped) and transposed inside each 128-bit lane, leaving block 4L+k in 128-bit lane L of
// vector k; sixteen 16-byte stores put them in place. A tail below 16 blocks goes through a
// zero-padded copy, so no byte outside the caller's areas is read or written.
#include "block_decoder/DecodeBatchKernels.h"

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
#include <iterator>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

#define ADPCM_AVX512 [[gnu::target("avx512f,avx512bw,avx512vl")]]

namespace batch {
namespace {

constexpr std::size_t Lanes = 16;
constexpr std::size_t ChunkSamples = 8;
constexpr std::size_t Chunks = BatchSamplesPerBlock / ChunkSamples;
constexpr std::size_t BlockBytes = MonoBlockSize;
constexpr std::size_t BlockSamples = BatchSamplesPerBlock;
constexpr int HeaderSampleShift = 16;
constexpr int GatherScaleBytes = 1;
constexpr unsigned HalfStepShift = 1;
constexpr unsigned QuarterStepShift = 2;
constexpr unsigned EighthStepShift = 3;
static_assert(Chunks * ChunkSamples == BlockSamples);
static_assert(ChunkSamples == CodesPerWord, "a chunk lasts as long as a data word");
static_assert(Chunks == (MonoBlockSize - HeaderWordBytes) / DataWordBytes);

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

// Plain arrays in structs: std::array<__m512i> would drop the vector type's alignment attribute.
struct Rows {
  __m512i row[ChunkSamples];
};
struct Quad {
  __m512i v[4];
};

struct LaneState {
  __m512i predictor;
  __m512i index;
  __m512i word;
};

ADPCM_AVX512 inline __m512i Broadcast(std::uint32_t value) {
  return _mm512_set1_epi32(static_cast<int>(value));
}

ADPCM_AVX512 inline Constants MakeConstants() {
  Constants k;
  k.offsets = _mm512_mullo_epi32(
      _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15), Broadcast(BlockBytes));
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
ADPCM_AVX512 inline __m512i GatherWord(const Constants& k, const std::uint8_t* at) {
  return _mm512_i32gather_epi32(k.offsets, at, GatherScaleBytes);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Reads the header words; returns the header samples, the first row of chunk 0.
ADPCM_AVX512 inline __m512i StartLanes(const Constants& k, const std::uint8_t* blocks,
                                       LaneState& s) {
  const __m512i header = GatherWord(k, blocks);
  s.predictor = _mm512_srai_epi32(_mm512_slli_epi32(header, HeaderSampleShift), HeaderSampleShift);
  s.index = _mm512_min_epu32(
      _mm512_and_si512(_mm512_srli_epi32(header, HeaderStepShift), Broadcast(BatchHeaderIndexMask)),
      k.maxIndex);
  return s.predictor;
}

ADPCM_AVX512 inline __m512i DecodeNibble(const Constants& k, LaneState& s) {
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

template <int Lane>
ADPCM_AVX512 inline void StoreLane(const Quad& z, std::int16_t* out) {
  constexpr std::size_t perLane = std::size(Quad{}.v);
  constexpr std::size_t first = static_cast<std::size_t>(Lane) * perLane;
  for (std::size_t v = 0; v < perLane; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (first + v) * BlockSamples),
                     _mm512_extracti32x4_epi32(z.v[v], Lane));
  }
}

// rows.row[r] holds sample r of the chunk for each of the 16 blocks; out is the chunk's place in
// the first block.
ADPCM_AVX512 inline void StoreChunk(const Rows& rows, std::int16_t* out) {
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
  const Quad z = {{_mm512_unpacklo_epi64(aLo, bLo), _mm512_unpackhi_epi64(aLo, bLo),
                   _mm512_unpacklo_epi64(aHi, bHi), _mm512_unpackhi_epi64(aHi, bHi)}};
  StoreLane<0>(z, out);
  StoreLane<1>(z, out);
  StoreLane<2>(z, out);
  StoreLane<3>(z, out);
}

// Decodes 16 consecutive blocks. The per-nibble work is long enough to cover its own two short
// dependency chains (predictor and index); interleaving a second group measured slower, as the
// extra state no longer fits the register file.
ADPCM_AVX512 void DecodeLanes(const std::uint8_t* blocks, std::int16_t* samples) {
  const Constants k = MakeConstants();
  LaneState state;
  Rows rows;
  rows.row[0] = StartLanes(k, blocks, state);
  for (std::size_t c = 0; c < Chunks; ++c) {
    if (c > 0) rows.row[0] = DecodeNibble(k, state);
    state.word = GatherWord(k, blocks + HeaderWordBytes + c * DataWordBytes);
#pragma GCC unroll 8
    for (std::size_t r = 1; r < ChunkSamples; ++r) rows.row[r] = DecodeNibble(k, state);
    StoreChunk(rows, samples + c * ChunkSamples);
  }
}

// Fewer than 16 blocks: decode a zero-padded copy, keep what was asked for.
ADPCM_AVX512 void DecodeTail(const std::uint8_t* blocks, std::size_t blockCount,
                             std::int16_t* samples) {
  std::array<std::uint8_t, Lanes * BlockBytes> in{};
  std::array<std::int16_t, Lanes * BlockSamples> out;
  std::memcpy(in.data(), blocks, blockCount * BlockBytes);
  DecodeLanes(in.data(), out.data());
  std::memcpy(samples, out.data(), blockCount * BlockSamples * sizeof(std::int16_t));
}

}  // namespace

void DecodeBlocksAvx512(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
  std::size_t b = 0;
  for (; b + Lanes <= blockCount; b += Lanes) {
    DecodeLanes(blocks + b * BlockBytes, samples + b * BlockSamples);
  }
  if (b < blockCount) DecodeTail(blocks + b * BlockBytes, blockCount - b, samples + b * BlockSamples);
}

}  // namespace batch

}  // namespace adpcm

#undef ADPCM_AVX512
