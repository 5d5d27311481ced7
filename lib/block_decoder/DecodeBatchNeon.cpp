// NEON batch kernel: 4 blocks per vector, one block per 32-bit lane, two vectors (8 blocks)
// decoded side by side. Built on AArch64 only, where NEON is part of the base instruction set.
//
// Lane layout. Lane l of a group holds block l of 4 consecutive blocks: its predictor (sign
// extended), its step index and its current data word, shifted so bits 0..3 are the next nibble.
// NEON has no gather, so the words come in up front (WordLoad::UpFront of DecodeLanesSkeleton.h):
// plain 16-byte loads of each block and a 4 x 4 transpose, one for data words 0..3 of the four
// blocks, one for words 4..7; the header words are read one by one.
//
// Per nibble no decoder table is read from memory: the step comes from the step table held in
// twelve registers by byte shuffles (TBL, TBX), the difference is built from the step as the IMA
// rule does (step >> 3, plus step, step >> 1 and step >> 2 under the three magnitude bits, negated
// under the sign bit), and the index moves by IndexTable through one more shuffle. The predictor
// is clamped in 32 bits, which equals the serial decoder's wrap-aware 16-bit clamp (see
// BatchTable.h).
//
// Output. The chunk's rows (one per sample, one lane per block; the chunks and the loop over them
// are DecodeLanesSkeleton.h's) are transposed 4 x 4 twice, narrowed to 16 bits (exact: every value
// is already clamped) and stored as one 16-byte row per block.
//
// Stereo. Four stereo blocks are one group of two vectors (ChannelStereoLayout): vector 0 holds
// their left channels, vector 1 their right ones. Each 32-byte run of a block's alternating data
// words is split by channel with an unzip (UZP1, UZP2) before the transposes, and each block's
// chunk goes out as 8 left and 8 right samples interleaved by one ST2 store.
#include "block_decoder/DecodeKernelsDefinition.h"

#include <arm_neon.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"
#include "common/NeonLanes.h"
#include "common/StepTableBytes.h"

#define ADPCM_LANE_TARGET
#include "block_decoder/DecodeLanesSkeleton.h"

namespace adpcm {

namespace batch {
namespace {

constexpr std::size_t Lanes = neon::Lanes;
constexpr std::size_t VectorBytes = 16;
constexpr std::size_t WordsPerLoad = VectorBytes / DataWordBytes;
constexpr int HeaderSampleShift = 16;
static_assert(Chunks == 2 * WordsPerLoad, "two transposed loads hold a block's data words");
static_assert(ChunkSamples == 2 * Lanes, "a chunk's rows are two 4 x 4 transposes");

// IndexTable, one 32-bit lane per entry.
constexpr auto MoveBytes = WordBytes(IndexTable);
static_assert(MoveBytes.size() == TableBytes, "one four-register table holds the index moves");

struct Constants {
  neon::StepRegisters steps;
  uint8x16x4_t moves;
};

// words[w] holds data word w of each lane's channel, read up front; word the current one.
struct LaneState {
  int32x4_t predictor;
  int32x4_t index;
  uint32x4_t word;
  int32x4_t words[Chunks];
};

inline int32x4_t LoadBytes(const std::uint8_t* at) { return vreinterpretq_s32_u8(vld1q_u8(at)); }

// All ones in the lanes where `nibble` has `bit` set.
inline int32x4_t Has(uint32x4_t nibble, unsigned bit) {
  return vreinterpretq_s32_u32(vtstq_u32(nibble, vdupq_n_u32(bit)));
}

// Two vectors run interleaved: group 0 and group 1 of 4 mono blocks, or the two channels of 4
// stereo blocks.
struct NeonOps {
  using Vector = int32x4_t;
  using Constants = batch::Constants;
  using LaneState = batch::LaneState;
  using Rows = RowsOf<NeonOps>;
  static constexpr std::size_t Lanes = batch::Lanes;
  using MonoLayout = batch::MonoLayout<Lanes>;
  using StereoLayout = batch::ChannelStereoLayout<Lanes>;
  static constexpr WordLoad Words = WordLoad::UpFront;
  static constexpr std::size_t Groups = 2;

  template <class Layout>
  static Constants MakeConstants() {
    return Constants{neon::LoadStepRegisters(), vld1q_u8_x4(MoveBytes.data())};
  }

  // Lane l's header word at `at` + LaneOffset(l) + `offset`.
  template <class Layout>
  static uint32x4_t LoadHeaders(const std::uint8_t* at, std::size_t offset) {
    std::uint32_t header[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
      header[l] = LoadU32LE(at + Layout::LaneOffset(l) + offset);
    }
    return vld1q_u32(header);
  }

  // Sets up the lanes from the header words; returns the header samples.
  static int32x4_t StartLanes(uint32x4_t header, LaneState& s) {
    s.predictor = vshrq_n_s32(vreinterpretq_s32_u32(vshlq_n_u32(header, HeaderSampleShift)),
                              HeaderSampleShift);
    const uint32x4_t index = vminq_u32(
        vandq_u32(vshrq_n_u32(header, HeaderStepShift), vdupq_n_u32(BatchHeaderIndexMask)),
        vdupq_n_u32(MaxStepIndex));
    s.index = vreinterpretq_s32_u32(index);
    return s.predictor;
  }

  // Reads the words of the group's blocks at `at` into the lanes: the data words of block l come
  // in two runs of four (of each channel), transposed into words[0..3] and words[4..7].
  template <class Layout>
  static void StartGroup(const Constants&, const std::uint8_t* at, LaneState* s, Rows* rows) {
    for (std::size_t half = 0; half < 2; ++half) {
      int32x4_t channel[Layout::Channels][Lanes];
      for (std::size_t l = 0; l < Lanes; ++l) {
        const std::uint8_t* run = at + Layout::LaneOffset(l) + Layout::FirstWord +
                                  half * WordsPerLoad * Layout::WordStride;
        if constexpr (Layout::Channels == 1) {
          channel[0][l] = LoadBytes(run);
        } else {
          const int32x4_t a = LoadBytes(run);                // L R L R
          const int32x4_t b = LoadBytes(run + VectorBytes);  // L R L R
          channel[0][l] = vuzp1q_s32(a, b);
          channel[1][l] = vuzp2q_s32(a, b);
        }
      }
      for (std::size_t c = 0; c < Layout::Channels; ++c) {
        neon::Transpose(channel[c]);
        for (std::size_t w = 0; w < WordsPerLoad; ++w) {
          s[c].words[half * WordsPerLoad + w] = channel[c][w];
        }
      }
    }
    for (std::size_t c = 0; c < Layout::Channels; ++c) {
      rows[c].row[0] = StartLanes(LoadHeaders<Layout>(at, c * HeaderWordBytes), s[c]);
    }
  }

  static void TakeWord(LaneState& s, std::size_t w) { s.word = vreinterpretq_u32_s32(s.words[w]); }

  // The data word moves on by a nibble per call, so nibble j is always its lowest.
  static int32x4_t DecodeNibble(const Constants& k, LaneState& s, std::size_t) {
    const uint32x4_t nibble = vandq_u32(s.word, vdupq_n_u32(BatchNibbleMask));
    s.word = vshrq_n_u32(s.word, CodeBits);

    const int32x4_t step = neon::StepOf(k.steps, s.index);

    int32x4_t difference = vshrq_n_s32(step, 3);
    difference = vaddq_s32(difference, vandq_s32(Has(nibble, CodeStepBit), step));
    difference =
        vaddq_s32(difference, vandq_s32(Has(nibble, CodeHalfStepBit), vshrq_n_s32(step, 1)));
    difference =
        vaddq_s32(difference, vandq_s32(Has(nibble, CodeQuarterStepBit), vshrq_n_s32(step, 2)));
    // Negated as (x ^ -1) - (-1) where the sign bit is set.
    const int32x4_t negative = Has(nibble, CodeSignBit);
    difference = vsubq_s32(veorq_s32(difference, negative), negative);
    const int32x4_t sum = vaddq_s32(s.predictor, difference);
    s.predictor = vminq_s32(vmaxq_s32(sum, vdupq_n_s32(SampleMin)), vdupq_n_s32(SampleMax));

    const uint8x16_t movePick =
        vreinterpretq_u8_u32(vmlaq_n_u32(vdupq_n_u32(WordPickBase), nibble, WordPickScale));
    const int32x4_t moved = vaddq_s32(s.index, vreinterpretq_s32_u8(vqtbl4q_u8(k.moves, movePick)));
    s.index = vminq_s32(vmaxq_s32(moved, vdupq_n_s32(0)), vdupq_n_s32(MaxStepIndex));
    return s.predictor;
  }

  // One vector's chunk rows as each block's 8 samples: two 4 x 4 transposes (samples 0..3 and
  // 4..7), narrowed to 16 bits.
  static void BlockSamplesOf(const Rows& rows, int16x8_t (&samples)[Lanes]) {
    int32x4_t front[Lanes];
    int32x4_t back[Lanes];
    for (std::size_t r = 0; r < Lanes; ++r) {
      front[r] = rows.row[r];
      back[r] = rows.row[Lanes + r];
    }
    neon::Transpose(front);  // front[b]: samples 0..3 of block b
    neon::Transpose(back);   // back[b]: samples 4..7 of block b
    for (std::size_t b = 0; b < Lanes; ++b) {
      samples[b] = vcombine_s16(vmovn_s32(front[b]), vmovn_s32(back[b]));
    }
  }

  // rows[c].row[r] holds sample r of the chunk of channel c for each of the 4 blocks; out is the
  // chunk's place in the first block.
  template <class Layout>
  static void StoreChunk(const Rows* rows, std::int16_t* out) {
    constexpr std::size_t blockSamples = BlockSamples<Layout>;
    int16x8_t samples[Layout::Channels][Lanes];
    for (std::size_t c = 0; c < Layout::Channels; ++c) BlockSamplesOf(rows[c], samples[c]);
    for (std::size_t b = 0; b < Lanes; ++b) {
      if constexpr (Layout::Channels == 1) {
        vst1q_s16(out + b * blockSamples, samples[0][b]);
      } else {
        vst2q_s16(out + b * blockSamples, int16x8x2_t{{samples[0][b], samples[1][b]}});
      }
    }
  }
};

}  // namespace

template <>
struct DecodePath<KernelPath::Neon> : DecodeLanes<NeonOps> {};
template struct DecodeKernels<KernelPath::Neon>;

}  // namespace batch

}  // namespace adpcm

#undef ADPCM_LANE_TARGET
