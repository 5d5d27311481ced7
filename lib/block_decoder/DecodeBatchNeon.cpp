// NEON batch kernel: 4 blocks per vector, one block per 32-bit lane, two vectors (8 blocks)
// decoded side by side. Built on AArch64 only, where NEON is part of the base instruction set.
//
// Lane layout. Lane l of a group holds block l of 4 consecutive blocks: its predictor (sign
// extended), its step index and its current data word, shifted so bits 0..3 are the next nibble.
// NEON has no gather, so the words come in by plain 16-byte loads of each block and a 4 x 4
// transpose: one for data words 0..3 of the four blocks, one for words 4..7; the header words are
// read one by one.
//
// Per nibble no decoder table is read from memory: the step comes from the step table held in
// twelve registers by byte shuffles (TBL, TBX), the difference is built from the step as the IMA
// rule does (step >> 3, plus step, step >> 1 and step >> 2 under the three magnitude bits, negated
// under the sign bit), and the index moves by IndexTable through one more shuffle. The predictor
// is clamped in 32 bits, which equals the serial decoder's wrap-aware 16-bit clamp (see
// BatchTable.h).
//
// Output. As in the AVX kernels, a block's samples are written in chunks of 8: chunk 0 is the
// header sample and nibbles 0..6, chunk c > 0 is nibble 7 of word c-1 and nibbles 0..6 of word c.
// The chunk's rows (one per sample, one lane per block) are transposed 4 x 4 twice, narrowed to
// 16 bits (exact: every value is already clamped) and stored as one 16-byte row per block. A tail
// below 4 blocks goes through a zero-padded copy, so no byte outside the caller's areas is read or
// written.
//
// Stereo. Four stereo blocks run as the two groups: group 0 holds their left channels, group 1
// their right ones. Each 32-byte run of a block's alternating data words is split by channel with
// an unzip (UZP1, UZP2) before the transposes, and each block's chunk goes out as 8 left and 8
// right samples interleaved by one ST2 store.
#include "block_decoder/DecodeKernelsDefinition.h"

#include <arm_neon.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_decoder/BatchTable.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/StepTableBytes.h"
#include "common/ByteOrder.h"

namespace adpcm {

namespace batch {
namespace {

// The loads go through bytes and the tables are read as little-endian words: the kernel is for
// little-endian AArch64, which is what every AArch64 system runs.
static_assert(std::endian::native == std::endian::little,
              "the NEON kernel reads little-endian words");

constexpr std::size_t Lanes = 4;
constexpr std::size_t Groups = 2;
constexpr std::size_t ChunkSamples = 8;
constexpr std::size_t Chunks = BatchSamplesPerBlock / ChunkSamples;
constexpr std::size_t BlockBytes = MonoBlockSize;
constexpr std::size_t BlockSamples = BatchSamplesPerBlock;
constexpr std::size_t DataWords = (MonoBlockSize - HeaderWordBytes) / DataWordBytes;
constexpr std::size_t VectorBytes = 16;
constexpr std::size_t WordsPerLoad = VectorBytes / DataWordBytes;
constexpr int HeaderSampleShift = 16;
static_assert(Chunks * ChunkSamples == BlockSamples);
static_assert(ChunkSamples == CodesPerWord, "a chunk lasts as long as a data word");
static_assert(Chunks == DataWords);
static_assert(DataWords == 2 * WordsPerLoad, "two transposed loads hold a block's data words");
static_assert(ChunkSamples == 2 * Lanes, "a chunk's rows are two 4 x 4 transposes");

// IndexTable, one 32-bit lane per entry.
constexpr auto MoveBytes = WordBytes(IndexTable);
static_assert(MoveBytes.size() == TableBytes, "one four-register table holds the index moves");

struct Constants {
  uint8x16x4_t steps[StepTables];
  uint8x16x4_t moves;
};

struct LaneState {
  int32x4_t predictor;
  int32x4_t index;
  uint32x4_t word;
};

// A group's data words, lane l holding block l's word: words[w] for data word w.
struct Words {
  uint32x4_t word[DataWords];
};

struct Rows {
  int32x4_t row[ChunkSamples];
};

inline Constants MakeConstants() {
  Constants k;
  for (std::size_t t = 0; t < StepTables; ++t) k.steps[t] = vld1q_u8_x4(&StepBytes[t * TableBytes]);
  k.moves = vld1q_u8_x4(MoveBytes.data());
  return k;
}

// In-register transpose of a 4 x 4 matrix of 32-bit values: pairs of words, then of doublewords.
inline void Transpose(uint32x4_t (&rows)[Lanes]) {
  const uint64x2_t t0 = vreinterpretq_u64_u32(vtrn1q_u32(rows[0], rows[1]));
  const uint64x2_t t1 = vreinterpretq_u64_u32(vtrn2q_u32(rows[0], rows[1]));
  const uint64x2_t t2 = vreinterpretq_u64_u32(vtrn1q_u32(rows[2], rows[3]));
  const uint64x2_t t3 = vreinterpretq_u64_u32(vtrn2q_u32(rows[2], rows[3]));
  rows[0] = vreinterpretq_u32_u64(vtrn1q_u64(t0, t2));
  rows[1] = vreinterpretq_u32_u64(vtrn1q_u64(t1, t3));
  rows[2] = vreinterpretq_u32_u64(vtrn2q_u64(t0, t2));
  rows[3] = vreinterpretq_u32_u64(vtrn2q_u64(t1, t3));
}

inline uint32x4_t LoadBytes(const std::uint8_t* at) { return vreinterpretq_u32_u8(vld1q_u8(at)); }

// Reads the four blocks' words into lanes; returns the header words.
inline uint32x4_t LoadWords(const std::uint8_t* blocks, Words& words) {
  std::uint32_t header[Lanes];
  for (std::size_t half = 0; half < 2; ++half) {
    uint32x4_t rows[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
      rows[l] = LoadBytes(blocks + l * BlockBytes + HeaderWordBytes + half * VectorBytes);
    }
    Transpose(rows);
    for (std::size_t w = 0; w < WordsPerLoad; ++w) words.word[half * WordsPerLoad + w] = rows[w];
  }
  for (std::size_t l = 0; l < Lanes; ++l) header[l] = LoadU32LE(blocks + l * BlockBytes);
  return vld1q_u32(header);
}

// Reads four stereo blocks' words: channel[c] gets, in lane l, channel c of block l (its header
// word in header[c]).
inline void LoadStereoWords(const std::uint8_t* blocks, Words (&channel)[2],
                            uint32x4_t (&header)[2]) {
  constexpr std::size_t runBytes = 2 * VectorBytes;  // four data words of each channel
  for (std::size_t half = 0; half < 2; ++half) {
    uint32x4_t left[Lanes];
    uint32x4_t right[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
      const std::uint8_t* run =
          blocks + l * StereoBlockSize + 2 * HeaderWordBytes + half * runBytes;
      const uint32x4_t a = LoadBytes(run);                // L R L R
      const uint32x4_t b = LoadBytes(run + VectorBytes);  // L R L R
      left[l] = vuzp1q_u32(a, b);
      right[l] = vuzp2q_u32(a, b);
    }
    Transpose(left);
    Transpose(right);
    for (std::size_t w = 0; w < WordsPerLoad; ++w) {
      channel[0].word[half * WordsPerLoad + w] = left[w];
      channel[1].word[half * WordsPerLoad + w] = right[w];
    }
  }
  for (std::size_t c = 0; c < 2; ++c) {
    std::uint32_t words[Lanes];
    for (std::size_t l = 0; l < Lanes; ++l) {
      words[l] = LoadU32LE(blocks + l * StereoBlockSize + c * HeaderWordBytes);
    }
    header[c] = vld1q_u32(words);
  }
}

// Sets up the lanes from the header words; returns the header samples, the first row of chunk 0.
inline int32x4_t StartLanes(uint32x4_t header, LaneState& s) {
  s.predictor = vshrq_n_s32(vreinterpretq_s32_u32(vshlq_n_u32(header, HeaderSampleShift)),
                            HeaderSampleShift);
  const uint32x4_t index = vminq_u32(
      vandq_u32(vshrq_n_u32(header, HeaderStepShift), vdupq_n_u32(BatchHeaderIndexMask)),
      vdupq_n_u32(MaxStepIndex));
  s.index = vreinterpretq_s32_u32(index);
  return s.predictor;
}

// All ones in the lanes where `nibble` has `bit` set.
inline int32x4_t Has(uint32x4_t nibble, unsigned bit) {
  return vreinterpretq_s32_u32(vtstq_u32(nibble, vdupq_n_u32(bit)));
}

inline int32x4_t DecodeNibble(const Constants& k, LaneState& s) {
  const uint32x4_t nibble = vandq_u32(s.word, vdupq_n_u32(BatchNibbleMask));
  s.word = vshrq_n_u32(s.word, CodeBits);

  // StepTable[index]: the first table by TBL, the other two by TBX with the byte numbers moved
  // down a table (numbers below a table wrap past it).
  const uint8x16_t pick = vreinterpretq_u8_u32(
      vmlaq_n_u32(vdupq_n_u32(StepPickBase), vreinterpretq_u32_s32(s.index), StepPickScale));
  const uint8x16_t tableBytes = vdupq_n_u8(static_cast<std::uint8_t>(TableBytes));
  uint8x16_t stepBytes = vqtbl4q_u8(k.steps[0], pick);
  const uint8x16_t second = vsubq_u8(pick, tableBytes);
  stepBytes = vqtbx4q_u8(stepBytes, k.steps[1], second);
  stepBytes = vqtbx4q_u8(stepBytes, k.steps[2], vsubq_u8(second, tableBytes));
  const int32x4_t step = vreinterpretq_s32_u8(stepBytes);

  int32x4_t difference = vshrq_n_s32(step, 3);
  difference = vaddq_s32(difference, vandq_s32(Has(nibble, CodeStepBit), step));
  difference = vaddq_s32(difference, vandq_s32(Has(nibble, CodeHalfStepBit), vshrq_n_s32(step, 1)));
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

// rows.row[r] holds sample r of the chunk for each of the 4 blocks; out is the chunk's place in
// the first block.
inline void StoreChunk(const Rows& rows, std::int16_t* out) {
  uint32x4_t front[Lanes];
  uint32x4_t back[Lanes];
  for (std::size_t r = 0; r < Lanes; ++r) {
    front[r] = vreinterpretq_u32_s32(rows.row[r]);
    back[r] = vreinterpretq_u32_s32(rows.row[Lanes + r]);
  }
  Transpose(front);  // front[b]: samples 0..3 of block b
  Transpose(back);   // back[b]: samples 4..7 of block b
  for (std::size_t b = 0; b < Lanes; ++b) {
    const int16x8_t samples = vcombine_s16(vmovn_s32(vreinterpretq_s32_u32(front[b])),
                                           vmovn_s32(vreinterpretq_s32_u32(back[b])));
    vst1q_u8(reinterpret_cast<std::uint8_t*>(out + b * BlockSamples),
             vreinterpretq_u8_s16(samples));
  }
}

// A stereo chunk: left.row[r] and right.row[r] hold sample r of the chunk for each of the 4 blocks;
// out is the chunk's place in the first block's frames.
inline void StoreStereoChunk(const Rows& left, const Rows& right, std::int16_t* out) {
  const Rows* channels[2] = {&left, &right};
  int16x8_t samples[2][Lanes];
  for (std::size_t c = 0; c < 2; ++c) {
    uint32x4_t front[Lanes];
    uint32x4_t back[Lanes];
    for (std::size_t r = 0; r < Lanes; ++r) {
      front[r] = vreinterpretq_u32_s32(channels[c]->row[r]);
      back[r] = vreinterpretq_u32_s32(channels[c]->row[Lanes + r]);
    }
    Transpose(front);
    Transpose(back);
    for (std::size_t b = 0; b < Lanes; ++b) {
      samples[c][b] = vcombine_s16(vmovn_s32(vreinterpretq_s32_u32(front[b])),
                                   vmovn_s32(vreinterpretq_s32_u32(back[b])));
    }
  }
  for (std::size_t b = 0; b < Lanes; ++b) {
    vst2q_s16(out + b * 2 * BlockSamples, int16x8x2_t{{samples[0][b], samples[1][b]}});
  }
}

// Decodes Count * 4 consecutive blocks, the groups interleaved nibble by nibble; Stereo: 4 stereo
// blocks, their left channels in group 0 and their right ones in group 1.
template <std::size_t Count, bool Stereo = false>
void DecodeGroups(const Constants& k, const std::uint8_t* blocks, std::int16_t* samples) {
  static_assert(!Stereo || Count == 2, "a stereo group is its two channels");
  std::array<LaneState, Count> state;
  std::array<Words, Count> words;
  std::array<Rows, Count> rows;
  if constexpr (Stereo) {
    Words channel[2];
    uint32x4_t header[2];
    LoadStereoWords(blocks, channel, header);
    for (std::size_t g = 0; g < Count; ++g) {
      words[g] = channel[g];
      rows[g].row[0] = StartLanes(header[g], state[g]);
    }
  } else {
    for (std::size_t g = 0; g < Count; ++g) {
      rows[g].row[0] = StartLanes(LoadWords(blocks + g * Lanes * BlockBytes, words[g]), state[g]);
    }
  }
  for (std::size_t c = 0; c < Chunks; ++c) {
    if (c > 0) {
      for (std::size_t g = 0; g < Count; ++g) rows[g].row[0] = DecodeNibble(k, state[g]);
    }
    for (std::size_t g = 0; g < Count; ++g) state[g].word = words[g].word[c];
#pragma GCC unroll 8
    for (std::size_t r = 1; r < ChunkSamples; ++r) {
      for (std::size_t g = 0; g < Count; ++g) rows[g].row[r] = DecodeNibble(k, state[g]);
    }
    if constexpr (Stereo) {
      StoreStereoChunk(rows[0], rows[1], samples + c * 2 * ChunkSamples);
    } else {
      for (std::size_t g = 0; g < Count; ++g) {
        StoreChunk(rows[g], samples + g * Lanes * BlockSamples + c * ChunkSamples);
      }
    }
  }
}

// Fewer than 4 blocks: decode a zero-padded copy, keep what was asked for.
void DecodeTail(const Constants& k, const std::uint8_t* blocks, std::size_t blockCount,
                std::int16_t* samples) {
  std::array<std::uint8_t, Lanes * BlockBytes> in{};
  std::array<std::int16_t, Lanes * BlockSamples> out;
  std::memcpy(in.data(), blocks, blockCount * BlockBytes);
  DecodeGroups<1>(k, in.data(), out.data());
  std::memcpy(samples, out.data(), blockCount * BlockSamples * sizeof(std::int16_t));
}

// Fewer than 4 stereo blocks: decode a zero-padded copy, keep what was asked for.
void DecodeStereoTail(const Constants& k, const std::uint8_t* blocks, std::size_t blockCount,
                      std::int16_t* frames) {
  std::array<std::uint8_t, Lanes * StereoBlockSize> in{};
  std::array<std::int16_t, Lanes * 2 * BlockSamples> out;
  std::memcpy(in.data(), blocks, blockCount * StereoBlockSize);
  DecodeGroups<2, true>(k, in.data(), out.data());
  std::memcpy(frames, out.data(), blockCount * 2 * BlockSamples * sizeof(std::int16_t));
}

void DecodeStereoAll(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* frames) {
  const Constants k = MakeConstants();
  std::size_t b = 0;
  for (; b + Lanes <= blockCount; b += Lanes) {
    DecodeGroups<2, true>(k, blocks + b * StereoBlockSize, frames + b * 2 * BlockSamples);
  }
  if (b < blockCount) {
    DecodeStereoTail(k, blocks + b * StereoBlockSize, blockCount - b,
                     frames + b * 2 * BlockSamples);
  }
}

void DecodeAll(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
  const Constants k = MakeConstants();
  std::size_t b = 0;
  for (; b + Groups * Lanes <= blockCount; b += Groups * Lanes) {
    DecodeGroups<Groups>(k, blocks + b * BlockBytes, samples + b * BlockSamples);
  }
  for (; b + Lanes <= blockCount; b += Lanes) {
    DecodeGroups<1>(k, blocks + b * BlockBytes, samples + b * BlockSamples);
  }
  if (b < blockCount) {
    DecodeTail(k, blocks + b * BlockBytes, blockCount - b, samples + b * BlockSamples);
  }
}

}  // namespace

template <>
struct DecodePath<KernelPath::Neon> {
  static void Blocks(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
    DecodeAll(blocks, blockCount, samples);
  }
  static void StereoBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                           std::int16_t* frames) {
    DecodeStereoAll(blocks, blockCount, frames);
  }
};
template struct DecodeKernels<KernelPath::Neon>;

}  // namespace batch

}  // namespace adpcm
