// AVX2 batch kernel: 8 blocks per vector, one block per 32-bit lane.
// Built on x86-64 only, like every AVX kernel (see common/CMakeLists.txt).
//
// Lane layout. Lane l of a group holds block l of 8 consecutive blocks: its predictor (sign
// extended), its key (next step index * 16, the table entry number sans nibble) and its current
// data word, shifted so bits 0..3 are the next nibble. Header and data words come in by gather at
// byte offsets l * 36. Each nibble is one gather from BatchTable at key | nibble, whose entry
// gives both the difference and the next key; the predictor is clamped with min/max in 32 bits.
//
// Output. The samples of one block are written in chunks of 8: chunk 0 is the header sample and
// nibbles 0..6, chunk c > 0 is nibble 7 of word c-1 and nibbles 0..6 of word c, so eight chunks
// fill the 64 samples with no overhang into the next block. The eight sample vectors of a chunk
// (one row per sample, one lane per block) are saturate-packed to 16 bits (exact: every value is
// already clamped) and transposed inside each 128-bit lane, leaving block 4L+k in 128-bit lane L of
// vector k; eight 16-byte stores put them in place.
//
// Four groups run interleaved to hide the gather latency (measured fastest of 1..4, though the
// state of four no longer fits sixteen registers). A tail below 8 blocks goes through a
// zero-padded copy, so no byte outside the caller's areas is read or written.
//
// Stereo. The same lanes decode 4 stereo blocks straight from their 72-byte layout: lanes 2j and
// 2j+1 are the left and right channel of block j, gathered at j * 72 + 4c (header) and
// j * 72 + 8 + 8k + 4c (data word k of channel c). After the pack, a left/right pair of 16-bit
// samples is one 32-bit frame, so the transpose runs on 32-bit units and leaves 4 frames of one
// block per 128-bit piece: the chunk's 8 frames go out interleaved with two 16-byte stores.
#include "block_decoder/DecodeBatchKernels.h"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

#define ADPCM_AVX2 [[gnu::target("avx2")]]

namespace batch {
namespace {

constexpr std::size_t Lanes = 8;
constexpr std::size_t Groups = 4;
constexpr std::size_t ChunkSamples = 8;
constexpr std::size_t Chunks = BatchSamplesPerBlock / ChunkSamples;
constexpr int HeaderSampleShift = 16;
constexpr int GatherScaleBytes = 1;
constexpr int GatherScaleEntries = sizeof(BatchTable[0]);
static_assert(Chunks * ChunkSamples == BatchSamplesPerBlock);
static_assert(ChunkSamples == CodesPerWord, "a chunk lasts as long as a data word");
static_assert(Chunks == (MonoBlockSize - HeaderWordBytes) / DataWordBytes);
static_assert(sizeof(BatchTable[0]) == sizeof(int), "gathers read the table as int");

// Where a lane's words are read and where its samples go, in mono (lane l is block l) and in
// stereo (lanes 2j, 2j+1 are the channels of block j). Words: the header at LaneOffset(l), data
// word c at LaneOffset(l) + FirstWord + c * WordStride. Outputs: BlockSamples per block.
struct MonoLayout {
  static constexpr std::size_t Channels = 1;
  static constexpr std::size_t BlocksPerVector = Lanes;
  static constexpr std::size_t BlockBytes = MonoBlockSize;
  static constexpr std::size_t FirstWord = HeaderWordBytes;
  static constexpr std::size_t WordStride = DataWordBytes;
  static constexpr std::size_t LaneOffset(std::size_t l) { return l * BlockBytes; }
};
struct StereoLayout {
  static constexpr std::size_t Channels = 2;
  static constexpr std::size_t BlocksPerVector = Lanes / Channels;
  static constexpr std::size_t BlockBytes = StereoBlockSize;
  static constexpr std::size_t FirstWord = Channels * HeaderWordBytes;
  static constexpr std::size_t WordStride = Channels * DataWordBytes;
  static constexpr std::size_t LaneOffset(std::size_t l) {
    return l / Channels * BlockBytes + l % Channels * HeaderWordBytes;
  }
};

template <class Layout>
constexpr std::size_t BlockSamples = BatchSamplesPerBlock * Layout::Channels;

template <class Layout>
constexpr std::array<std::int32_t, Lanes> LaneOffsets = [] {
  std::array<std::int32_t, Lanes> offsets{};
  for (std::size_t l = 0; l < Lanes; ++l) offsets[l] = static_cast<std::int32_t>(Layout::LaneOffset(l));
  return offsets;
}();

struct Constants {
  __m256i offsets;  // byte offset of each lane's block
  __m256i nibbleMask;
  __m256i keyMask;
  __m256i sampleMin;
  __m256i sampleMax;
};

struct LaneState {
  __m256i predictor;
  __m256i key;
  __m256i word;
};

// Plain arrays in structs: std::array<__m256i> would drop the vector type's alignment attribute.
struct Rows {
  __m256i row[ChunkSamples];
};
constexpr std::size_t QuadVectors = 4;
struct Quad {
  __m256i v[QuadVectors];
};

template <class Layout>
ADPCM_AVX2 inline Constants MakeConstants() {
  return Constants{_mm256_loadu_si256(reinterpret_cast<const __m256i*>(LaneOffsets<Layout>.data())),
                   _mm256_set1_epi32(static_cast<int>(BatchNibbleMask)),
                   _mm256_set1_epi32(static_cast<int>(BatchKeyMask)),
                   _mm256_set1_epi32(SampleMin), _mm256_set1_epi32(SampleMax)};
}

// The gather takes an int pointer, but any byte address is fine for it.
ADPCM_AVX2 inline __m256i GatherWord(const Constants& k, const std::uint8_t* at) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(at), k.offsets, GatherScaleBytes);
}

// Reads the header words; returns the header samples, the first row of chunk 0.
ADPCM_AVX2 inline __m256i StartLanes(const Constants& k, const std::uint8_t* blocks, LaneState& s) {
  const __m256i header = GatherWord(k, blocks);
  s.predictor = _mm256_srai_epi32(_mm256_slli_epi32(header, HeaderSampleShift), HeaderSampleShift);
  const __m256i index = _mm256_min_epu32(
      _mm256_and_si256(_mm256_srli_epi32(header, HeaderStepShift),
                       _mm256_set1_epi32(static_cast<int>(BatchHeaderIndexMask))),
      _mm256_set1_epi32(MaxStepIndex));
  s.key = _mm256_slli_epi32(index, CodeBits);
  return s.predictor;
}

ADPCM_AVX2 inline __m256i DecodeNibble(const Constants& k, LaneState& s) {
  const __m256i entryNumber = _mm256_or_si256(s.key, _mm256_and_si256(s.word, k.nibbleMask));
  s.word = _mm256_srli_epi32(s.word, CodeBits);
  const __m256i entry = _mm256_i32gather_epi32(BatchTable.data(), entryNumber, GatherScaleEntries);
  const __m256i sum = _mm256_add_epi32(s.predictor, _mm256_srai_epi32(entry, BatchDifferenceShift));
  s.predictor = _mm256_min_epi32(_mm256_max_epi32(sum, k.sampleMin), k.sampleMax);
  s.key = _mm256_and_si256(entry, k.keyMask);
  return s.predictor;
}

// Where the transposed vector v's piece in 128-bit lane `lane` goes, in samples from the chunk's
// place in the first block. Mono: vector v holds, in 128-bit lane L, the chunk of block 4L + v.
template <class Layout>
constexpr std::size_t ChunkPlace(std::size_t lane, std::size_t v) {
  if constexpr (Layout::Channels == 1) {
    return (lane * QuadVectors + v) * BlockSamples<Layout>;
  } else {
    // Stereo: vectors 0, 1 hold frames 0..3 and 4..7 of block 2L, vectors 2, 3 those of 2L + 1.
    constexpr std::size_t framesPerVector = ChunkSamples / 2;
    return (lane * 2 + v / 2) * BlockSamples<Layout> + v % 2 * framesPerVector * Layout::Channels;
  }
}

// rows[r] holds sample r of the chunk for each lane; out is the chunk's place in the first block.
template <class Layout>
ADPCM_AVX2 inline void StoreChunk(const Rows& rows, std::int16_t* out) {
  Quad z;
  if constexpr (Layout::Channels == 1) {
    // Per 128-bit lane L (blocks 4L..4L+3, "bN" below), sample rows rN:
    const __m256i p01 = _mm256_packs_epi32(rows.row[0], rows.row[1]);  // r0 b0..3, r1 b0..3
    const __m256i p23 = _mm256_packs_epi32(rows.row[2], rows.row[3]);
    const __m256i p45 = _mm256_packs_epi32(rows.row[4], rows.row[5]);
    const __m256i p67 = _mm256_packs_epi32(rows.row[6], rows.row[7]);
    const __m256i q0 = _mm256_unpacklo_epi16(p01, p23);  // r0 b0, r2 b0, r0 b1, r2 b1, ...
    const __m256i q1 = _mm256_unpackhi_epi16(p01, p23);  // r1 b0, r3 b0, r1 b1, r3 b1, ...
    const __m256i q2 = _mm256_unpacklo_epi16(p45, p67);
    const __m256i q3 = _mm256_unpackhi_epi16(p45, p67);
    const __m256i aLo = _mm256_unpacklo_epi16(q0, q1);  // r0..3 of b0, r0..3 of b1
    const __m256i aHi = _mm256_unpackhi_epi16(q0, q1);  // r0..3 of b2, r0..3 of b3
    const __m256i bLo = _mm256_unpacklo_epi16(q2, q3);  // r4..7 of b0, r4..7 of b1
    const __m256i bHi = _mm256_unpackhi_epi16(q2, q3);
    z = {{_mm256_unpacklo_epi64(aLo, bLo), _mm256_unpackhi_epi64(aLo, bLo),
          _mm256_unpacklo_epi64(aHi, bHi), _mm256_unpackhi_epi64(aHi, bHi)}};
  } else {
    // Per 128-bit lane L (stereo blocks A = 2L and B = 2L+1), after the pack a 32-bit unit is the
    // frame of one block at one row: A0 is left and right of block A at row 0.
    const __m256i p01 = _mm256_packs_epi32(rows.row[0], rows.row[1]);  // A0 B0 A1 B1
    const __m256i p23 = _mm256_packs_epi32(rows.row[2], rows.row[3]);  // A2 B2 A3 B3
    const __m256i p45 = _mm256_packs_epi32(rows.row[4], rows.row[5]);
    const __m256i p67 = _mm256_packs_epi32(rows.row[6], rows.row[7]);
    const __m256i q0 = _mm256_unpacklo_epi32(p01, p23);  // A0 A2 B0 B2
    const __m256i q1 = _mm256_unpackhi_epi32(p01, p23);  // A1 A3 B1 B3
    const __m256i q2 = _mm256_unpacklo_epi32(p45, p67);  // A4 A6 B4 B6
    const __m256i q3 = _mm256_unpackhi_epi32(p45, p67);  // A5 A7 B5 B7
    z = {{_mm256_unpacklo_epi32(q0, q1), _mm256_unpacklo_epi32(q2, q3),     // A0..3, A4..7
          _mm256_unpackhi_epi32(q0, q1), _mm256_unpackhi_epi32(q2, q3)}};  // B0..3, B4..7
  }
  for (std::size_t v = 0; v < QuadVectors; ++v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ChunkPlace<Layout>(0, v)),
                     _mm256_castsi256_si128(z.v[v]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + ChunkPlace<Layout>(1, v)),
                     _mm256_extracti128_si256(z.v[v], 1));
  }
}

// Decodes Count vectors of consecutive blocks, the groups interleaved step by step.
template <class Layout, std::size_t Count>
ADPCM_AVX2 void DecodeGroups(const std::uint8_t* blocks, std::int16_t* samples) {
  constexpr std::size_t groupBytes = Layout::BlocksPerVector * Layout::BlockBytes;
  constexpr std::size_t groupSamples = Layout::BlocksPerVector * BlockSamples<Layout>;
  const Constants k = MakeConstants<Layout>();
  std::array<LaneState, Count> state;
  std::array<Rows, Count> rows;
  for (std::size_t g = 0; g < Count; ++g) {
    rows[g].row[0] = StartLanes(k, blocks + g * groupBytes, state[g]);
  }
  for (std::size_t c = 0; c < Chunks; ++c) {
    if (c > 0) {
      for (std::size_t g = 0; g < Count; ++g) rows[g].row[0] = DecodeNibble(k, state[g]);
    }
    for (std::size_t g = 0; g < Count; ++g) {
      state[g].word = GatherWord(k, blocks + g * groupBytes + Layout::FirstWord + c * Layout::WordStride);
    }
#pragma GCC unroll 8
    for (std::size_t r = 1; r < ChunkSamples; ++r) {
      for (std::size_t g = 0; g < Count; ++g) rows[g].row[r] = DecodeNibble(k, state[g]);
    }
    for (std::size_t g = 0; g < Count; ++g) {
      StoreChunk<Layout>(rows[g], samples + g * groupSamples + c * ChunkSamples * Layout::Channels);
    }
  }
}

// Fewer blocks than a vector takes: decode a zero-padded copy, keep what was asked for.
template <class Layout>
ADPCM_AVX2 void DecodeTail(const std::uint8_t* blocks, std::size_t blockCount,
                           std::int16_t* samples) {
  std::array<std::uint8_t, Layout::BlocksPerVector * Layout::BlockBytes> in{};
  std::array<std::int16_t, Layout::BlocksPerVector * BlockSamples<Layout>> out;
  std::memcpy(in.data(), blocks, blockCount * Layout::BlockBytes);
  DecodeGroups<Layout, 1>(in.data(), out.data());
  std::memcpy(samples, out.data(), blockCount * BlockSamples<Layout> * sizeof(std::int16_t));
}

template <class Layout>
ADPCM_AVX2 void DecodeAll(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
  constexpr std::size_t step = Layout::BlocksPerVector;
  std::size_t b = 0;
  for (; b + Groups * step <= blockCount; b += Groups * step) {
    DecodeGroups<Layout, Groups>(blocks + b * Layout::BlockBytes, samples + b * BlockSamples<Layout>);
  }
  for (; b + step <= blockCount; b += step) {
    DecodeGroups<Layout, 1>(blocks + b * Layout::BlockBytes, samples + b * BlockSamples<Layout>);
  }
  if (b < blockCount) {
    DecodeTail<Layout>(blocks + b * Layout::BlockBytes, blockCount - b, samples + b * BlockSamples<Layout>);
  }
}

}  // namespace

void DecodeBlocksAvx2(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
  DecodeAll<MonoLayout>(blocks, blockCount, samples);
}

void DecodeStereoBlocksAvx2(const std::uint8_t* blocks, std::size_t blockCount,
                            std::int16_t* frames) {
  DecodeAll<StereoLayout>(blocks, blockCount, frames);
}

}  // namespace batch

}  // namespace adpcm

#undef ADPCM_AVX2
