// AVX2 batch kernel: 16 blocks per vector, one block per 16-bit lane.
// Built on x86-64 only, like every AVX kernel (see common/CMakeLists.txt).
//
// Lane layout. Lane l of a group holds block l of 16 consecutive blocks: its predictor in offset
// form (the sample XOR 0x8000, read as unsigned), its step index (in both bytes of the lane) and
// the four bytes of the current data word, each doubled into both bytes of a lane. A word comes
// in by two gathers of 32-bit words at byte offsets l * 36, spread by byte shuffles and 64-bit
// unpacks; a nibble is then one AND (and a shift for the odd ones) away, in both bytes, so that
// byte shuffles by it yield 16-bit masks and the index moves alike in both bytes.
//
// Per nibble no table is gathered: the step comes from the 89-entry step table by byte shuffles
// over 16-entry pieces (see StepsOf), the difference's magnitude is built from the step as the IMA
// rule does (step >> 3, plus step, step >> 1 and step >> 2 under the three magnitude bits), and the
// predictor moves by an unsigned saturating add, or subtract under the sign bit, which clamps
// exactly to the sample range in offset form (the magnitude stays below 65536). This equals the
// serial decoder's wrap-aware 16-bit clamp (see BatchTable.h). The index moves by IndexTable
// through a byte shuffle and is clamped to 0..88 in bytes.
//
// Output. The eight sample vectors of a chunk (one row per sample, one lane per block; the chunks
// and the loop over them are DecodeLanesSkeleton.h's) are transposed inside each 128-bit lane,
// leaving blocks k and k+8 in vector k; sixteen 16-byte stores put them in place.
//
// Stereo. The same lanes decode 8 stereo blocks straight from their 72-byte layout (lanes 2j and
// 2j+1 are the left and right channel of block j). A left/right pair of 16-bit lanes is one 32-bit
// frame, so the transpose runs on 32-bit units and leaves 4 frames of one block per 128-bit piece.
#include "block_decoder/DecodeKernelsDefinition.h"

#include <immintrin.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/StepPieces.h"

#define ADPCM_LANE_TARGET [[gnu::target("avx2")]]
#include "block_decoder/DecodeLanesSkeleton.h"

namespace adpcm {

namespace batch {
namespace {

constexpr std::size_t Lanes = 16;
constexpr std::size_t GatherLanes = 8;
constexpr std::size_t QuarterLanes = 4;  // 32-bit lanes of a gather per 128-bit lane
constexpr int GatherScaleBytes = 1;
constexpr int ByteBits = 8;
constexpr int OffsetBit = 0x8000;  // flips a 16-bit sample between signed and offset form
constexpr int HalfStepShift = 1;
constexpr int QuarterStepShift = 2;
constexpr int EighthStepShift = 3;

// The step table's byte planes (common/StepPieces.h), each piece twice (once per 128-bit lane).
static_assert(MaxStepIndex + IndexTable[CodeCount - 1] < 0x80 &&
                  -(StepPieces - 1) * StepPieceEntries >= -0x80,
              "an index and its controls stay signed bytes, also before the clamp");
constexpr std::size_t VectorBytes = 32;
constexpr StepPieceTables<VectorBytes> LowStepBytes = MakeStepPieceTables<VectorBytes>(0);
constexpr StepPieceTables<VectorBytes> HighStepBytes = MakeStepPieceTables<VectorBytes>(ByteBits);

// The index move by nibble, as bytes for the shuffle.
constexpr std::array<std::int8_t, VectorBytes> IndexDeltaBytes = [] {
  std::array<std::int8_t, VectorBytes> table{};
  for (std::size_t b = 0; b < table.size(); ++b) {
    table[b] = static_cast<std::int8_t>(IndexTable[b % CodeCount]);
  }
  return table;
}();

// Per 128-bit lane: byte `first` of four 32-bit words, each twice, then byte `first` + 1 likewise.
constexpr std::array<std::int8_t, VectorBytes> DoubledBytes(std::size_t first) {
  std::array<std::int8_t, VectorBytes> table{};
  for (std::size_t b = 0; b < VectorBytes; ++b) {
    const std::size_t i = b % 16;
    table[b] = static_cast<std::int8_t>(i / 2 % 4 * 4 + first + i / 8);
  }
  return table;
}
constexpr std::array<std::int8_t, VectorBytes> DoubledLowBytes = DoubledBytes(0);
constexpr std::array<std::int8_t, VectorBytes> DoubledHighBytes = DoubledBytes(2);
static_assert(DoubledLowBytes[0] == 0 && DoubledLowBytes[1] == 0 && DoubledLowBytes[2] == 4 &&
              DoubledLowBytes[8] == 1 && DoubledLowBytes[15] == 13 && DoubledHighBytes[9] == 3);

// Masks of all ones (both bytes of a 16-bit lane, as the control holds the nibble in both) where
// the nibble has `bit` set.
constexpr std::array<std::int8_t, VectorBytes> BitMaskBytes(unsigned bit) {
  std::array<std::int8_t, VectorBytes> table{};
  for (std::size_t b = 0; b < VectorBytes; ++b) table[b] = (b % CodeCount & bit) != 0 ? -1 : 0;
  return table;
}
constexpr std::array<std::int8_t, VectorBytes> StepBitBytes = BitMaskBytes(CodeStepBit);
constexpr std::array<std::int8_t, VectorBytes> HalfStepBitBytes = BitMaskBytes(CodeHalfStepBit);
constexpr std::array<std::int8_t, VectorBytes> QuarterStepBitBytes = BitMaskBytes(CodeQuarterStepBit);

// The byte offsets of the two gathers of a word: gather `half` reads, in its 128-bit lane L, the
// lanes 8L + 4 * half + 0..3, so that after SplitHalves a 64-bit unpack puts lane l at 16-bit
// lane l.
template <class Layout>
constexpr std::array<std::int32_t, GatherLanes> GatherOffsets(std::size_t half) {
  std::array<std::int32_t, GatherLanes> offsets{};
  for (std::size_t i = 0; i < GatherLanes; ++i) {
    const std::size_t lane = i / QuarterLanes * GatherLanes + half * QuarterLanes + i % QuarterLanes;
    offsets[i] = static_cast<std::int32_t>(Layout::LaneOffset(lane));
  }
  return offsets;
}
template <class Layout>
constexpr std::array<std::int32_t, GatherLanes> FirstOffsets = GatherOffsets<Layout>(0);
template <class Layout>
constexpr std::array<std::int32_t, GatherLanes> SecondOffsets = GatherOffsets<Layout>(1);

struct Constants {
  __m256i first;   // byte offsets of the first gather's lanes
  __m256i second;  // and of the second's
  __m256i doubledLow;
  __m256i doubledHigh;
};

struct LaneState {
  __m256i predictor;  // offset form: the sample XOR 0x8000, as unsigned
  __m256i index;      // step index, in both bytes of a 16-bit lane
  __m256i bytes[4];   // byte b of the current data word in both bytes of a 16-bit lane
};

// Three groups run interleaved (measured fastest of 1..4).
struct Avx2Ops {
  using Vector = __m256i;
  using Constants = batch::Constants;
  using LaneState = batch::LaneState;
  using Rows = RowsOf<Avx2Ops>;
  static constexpr std::size_t Lanes = batch::Lanes;
  using MonoLayout = batch::MonoLayout<Lanes>;
  using StereoLayout = batch::StereoLayout<Lanes>;
  static constexpr WordLoad Words = WordLoad::ByChunk;
  static constexpr std::size_t Groups = 3;

  ADPCM_LANE_TARGET static __m256i Load(const void* at) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(at));
  }

  template <class Layout>
  ADPCM_LANE_TARGET static Constants MakeConstants() {
    return Constants{Load(FirstOffsets<Layout>.data()), Load(SecondOffsets<Layout>.data()),
                     Load(DoubledLowBytes.data()), Load(DoubledHighBytes.data())};
  }

  // Reads one word of every lane. The gathers put lane l's word in 32-bit lane l of the first
  // gather (0..3 and 8..11) or the second (4..7 and 12..15); a byte shuffle doubles byte pairs, and
  // a 64-bit unpack puts lane l at 16-bit lane l. Returns byte b of the word in both bytes of a
  // 16-bit lane as bytes[b] (b = 0..3). The gather takes an int pointer; any byte address is fine.
  ADPCM_LANE_TARGET static void GatherBytes(const Constants& k, const std::uint8_t* at, __m256i (&bytes)[4]) {
    const int* base = reinterpret_cast<const int*>(at);
    const __m256i a = _mm256_i32gather_epi32(base, k.first, GatherScaleBytes);
    const __m256i b = _mm256_i32gather_epi32(base, k.second, GatherScaleBytes);
    const __m256i aLow = _mm256_shuffle_epi8(a, k.doubledLow);  // bytes 0 of lanes 0..3, bytes 1
    const __m256i bLow = _mm256_shuffle_epi8(b, k.doubledLow);
    const __m256i aHigh = _mm256_shuffle_epi8(a, k.doubledHigh);
    const __m256i bHigh = _mm256_shuffle_epi8(b, k.doubledHigh);
    bytes[0] = _mm256_unpacklo_epi64(aLow, bLow);
    bytes[1] = _mm256_unpackhi_epi64(aLow, bLow);
    bytes[2] = _mm256_unpacklo_epi64(aHigh, bHigh);
    bytes[3] = _mm256_unpackhi_epi64(aHigh, bHigh);
  }

  // Reads the header words; returns the header samples (offset form), the first row of chunk 0.
  ADPCM_LANE_TARGET static __m256i StartLanes(const Constants& k, const std::uint8_t* blocks, LaneState& s) {
    // The header word goes where data words go later: bytes[0] and bytes[1] hold the sample's low
    // and high byte, bytes[2] the index, each in both bytes of a lane.
    __m256i (&bytes)[4] = s.bytes;
    GatherBytes(k, blocks, bytes);
    const __m256i sample =
        _mm256_blendv_epi8(bytes[0], bytes[1], _mm256_set1_epi16(static_cast<short>(0xFF00)));
    s.predictor = _mm256_xor_si256(sample, _mm256_set1_epi16(static_cast<short>(OffsetBit)));
    s.index = _mm256_min_epu8(bytes[2], _mm256_set1_epi8(MaxStepIndex));
    return s.predictor;
  }

  // The step of each lane's index. Piece k's shuffle gets the control index - 16k: entry
  // (index - 16k) mod 16 for an index in piece k or above it, zero for one below it (a negative
  // byte). The XOR of pieces 0..j of the differenced tables is piece j itself. The index is in both
  // bytes, so the low plane's result is right in the low byte and the high plane's in the high byte.
  ADPCM_LANE_TARGET static __m256i StepsOf(__m256i index) {
    __m256i low = _mm256_shuffle_epi8(Load(LowStepBytes[0].data()), index);
    __m256i high = _mm256_setzero_si256();
    for (std::size_t k = 1; k < StepPieces; ++k) {
      const __m256i control =
          _mm256_sub_epi8(index, _mm256_set1_epi8(static_cast<char>(StepPieceEntries * k)));
      low = _mm256_xor_si256(low, _mm256_shuffle_epi8(Load(LowStepBytes[k].data()), control));
      if (k >= FirstHighStepPiece) {
        high = _mm256_xor_si256(high, _mm256_shuffle_epi8(Load(HighStepBytes[k].data()), control));
      }
    }
    return _mm256_blendv_epi8(low, high, _mm256_set1_epi16(static_cast<short>(0xFF00)));
  }

  // Decodes the nibble held in both bytes of each 16-bit lane of `nibble`; returns the sample
  // (offset form). The difference's magnitude, at most 61436, fits 16 unsigned bits; in offset form
  // the unsigned saturating add or subtract of it clamps exactly to the sample range.
  ADPCM_LANE_TARGET static __m256i DecodeCode(LaneState& s, __m256i nibble) {
    const __m256i step = StepsOf(s.index);
    const __m256i moved = _mm256_add_epi8(s.index, _mm256_shuffle_epi8(Load(IndexDeltaBytes.data()), nibble));
    s.index = _mm256_min_epi8(_mm256_max_epi8(moved, _mm256_setzero_si256()),
                              _mm256_set1_epi8(MaxStepIndex));
    __m256i magnitude = _mm256_srli_epi16(step, EighthStepShift);
    magnitude = _mm256_add_epi16(
        magnitude, _mm256_and_si256(_mm256_shuffle_epi8(Load(StepBitBytes.data()), nibble), step));
    magnitude = _mm256_add_epi16(
        magnitude, _mm256_and_si256(_mm256_shuffle_epi8(Load(HalfStepBitBytes.data()), nibble),
                                    _mm256_srli_epi16(step, HalfStepShift)));
    magnitude = _mm256_add_epi16(
        magnitude, _mm256_and_si256(_mm256_shuffle_epi8(Load(QuarterStepBitBytes.data()), nibble),
                                    _mm256_srli_epi16(step, QuarterStepShift)));
    constexpr int lastPositive = (CodeSignBit - 1) * 0x101;
    const __m256i negative = _mm256_cmpgt_epi16(nibble, _mm256_set1_epi16(lastPositive));
    s.predictor = _mm256_blendv_epi8(_mm256_adds_epu16(s.predictor, magnitude),
                                     _mm256_subs_epu16(s.predictor, magnitude), negative);
    return s.predictor;
  }

  // The nibble `j` (0..7) of the current data word, in both bytes of each 16-bit lane.
  ADPCM_LANE_TARGET static __m256i NibbleOf(const LaneState& s, std::size_t j) {
    const __m256i pair = s.bytes[j / 2];
    const __m256i nibbles = j % 2 == 0 ? pair : _mm256_srli_epi16(pair, CodeBits);
    return _mm256_and_si256(nibbles, _mm256_set1_epi16(0x0F0F));
  }

  ADPCM_LANE_TARGET static void Store(std::int16_t* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
  }

  // Writes both 128-bit lanes of v: the low one at `low`, the high one at `high`, back in signed form.
  ADPCM_LANE_TARGET static void StorePair(std::int16_t* low, std::int16_t* high, __m256i v) {
    v = _mm256_xor_si256(v, _mm256_set1_epi16(static_cast<short>(OffsetBit)));
    Store(low, _mm256_castsi256_si128(v));
    Store(high, _mm256_extracti128_si256(v, 1));
  }

  // The group is one vector: rows.row[r] holds sample r of the chunk for each lane; out is the
  // chunk's place in the first block.
  template <class Layout>
  ADPCM_LANE_TARGET static void StoreChunk(const Rows* group, std::int16_t* out) {
    const Rows& rows = *group;
    constexpr std::size_t blockSamples = BlockSamples<Layout>;
    if constexpr (Layout::Channels == 1) {
      // An 8x8 transpose of 16-bit units per 128-bit lane; "lN" is lane N (of 0..7 in its half).
      const __m256i a0 = _mm256_unpacklo_epi16(rows.row[0], rows.row[1]);  // l0..3 of r0, r1
      const __m256i a1 = _mm256_unpackhi_epi16(rows.row[0], rows.row[1]);  // l4..7 of r0, r1
      const __m256i a2 = _mm256_unpacklo_epi16(rows.row[2], rows.row[3]);
      const __m256i a3 = _mm256_unpackhi_epi16(rows.row[2], rows.row[3]);
      const __m256i a4 = _mm256_unpacklo_epi16(rows.row[4], rows.row[5]);
      const __m256i a5 = _mm256_unpackhi_epi16(rows.row[4], rows.row[5]);
      const __m256i a6 = _mm256_unpacklo_epi16(rows.row[6], rows.row[7]);
      const __m256i a7 = _mm256_unpackhi_epi16(rows.row[6], rows.row[7]);
      const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);  // r0..3 of l0, l1
      const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);  // r0..3 of l2, l3
      const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);  // l4, l5
      const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);  // l6, l7
      const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);  // r4..7 of l0, l1
      const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
      const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
      const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
      constexpr std::size_t half = Lanes / 2;
      StorePair(out + 0 * blockSamples, out + (0 + half) * blockSamples,
                _mm256_unpacklo_epi64(b0, b4));
      StorePair(out + 1 * blockSamples, out + (1 + half) * blockSamples,
                _mm256_unpackhi_epi64(b0, b4));
      StorePair(out + 2 * blockSamples, out + (2 + half) * blockSamples,
                _mm256_unpacklo_epi64(b1, b5));
      StorePair(out + 3 * blockSamples, out + (3 + half) * blockSamples,
                _mm256_unpackhi_epi64(b1, b5));
      StorePair(out + 4 * blockSamples, out + (4 + half) * blockSamples,
                _mm256_unpacklo_epi64(b2, b6));
      StorePair(out + 5 * blockSamples, out + (5 + half) * blockSamples,
                _mm256_unpackhi_epi64(b2, b6));
      StorePair(out + 6 * blockSamples, out + (6 + half) * blockSamples,
                _mm256_unpacklo_epi64(b3, b7));
      StorePair(out + 7 * blockSamples, out + (7 + half) * blockSamples,
                _mm256_unpackhi_epi64(b3, b7));
    } else {
      // A 32-bit unit is the frame (left, right) of one block at one row: "jN rM" below. Per 128-bit
      // lane, blocks j0..j3 (the high lane: blocks 4..7); two 4x4 transposes of 32-bit units.
      constexpr std::size_t framesPerHalf = ChunkSamples / 2;
      constexpr std::size_t halfBlocks = Layout::BlocksPerVector / 2;
      for (std::size_t r = 0; r < ChunkSamples; r += framesPerHalf) {
        const __m256i t0 = _mm256_unpacklo_epi32(rows.row[r], rows.row[r + 1]);  // j0 r0 r1, j1 r0 r1
        const __m256i t1 = _mm256_unpackhi_epi32(rows.row[r], rows.row[r + 1]);  // j2, j3
        const __m256i t2 = _mm256_unpacklo_epi32(rows.row[r + 2], rows.row[r + 3]);
        const __m256i t3 = _mm256_unpackhi_epi32(rows.row[r + 2], rows.row[r + 3]);
        std::int16_t* at = out + r * Layout::Channels;
        StorePair(at + 0 * blockSamples, at + (0 + halfBlocks) * blockSamples,
                  _mm256_unpacklo_epi64(t0, t2));
        StorePair(at + 1 * blockSamples, at + (1 + halfBlocks) * blockSamples,
                  _mm256_unpackhi_epi64(t0, t2));
        StorePair(at + 2 * blockSamples, at + (2 + halfBlocks) * blockSamples,
                  _mm256_unpacklo_epi64(t1, t3));
        StorePair(at + 3 * blockSamples, at + (3 + halfBlocks) * blockSamples,
                  _mm256_unpackhi_epi64(t1, t3));
      }
    }
  }

  ADPCM_LANE_TARGET static void LoadWord(const Constants& k, const std::uint8_t* at, LaneState& s) {
    GatherBytes(k, at, s.bytes);
  }

  ADPCM_LANE_TARGET static __m256i DecodeNibble(const Constants&, LaneState& s, std::size_t j) {
    return DecodeCode(s, NibbleOf(s, j));
  }
};

}  // namespace

template <>
struct DecodePath<KernelPath::Avx2> : DecodeLanes<Avx2Ops> {};
template struct DecodeKernels<KernelPath::Avx2>;

}  // namespace batch

}  // namespace adpcm

#undef ADPCM_LANE_TARGET
