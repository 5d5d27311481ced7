// The vector batch decoder, written once over an instruction set's operations: the AVX2, AVX-512
// and NEON kernel files each instantiate it with their own operations type. See DecodeBatch.h for
// the contract.
//
// Lane layout. One vector lane decodes one channel of one block. A group is the vectors that
// decode one run of Layout::BlocksPerVector consecutive blocks, Layout::VectorsPerGroup of them:
//   MonoLayout           one vector, lane l is block l;
//   StereoLayout         one vector, lanes 2j and 2j+1 are the left and right channel of block j;
//   ChannelStereoLayout  two vectors, lane l of vector c is channel c of block l.
// Lane l's header word is at Layout::LaneOffset(l) (plus c * HeaderWordBytes for channel c in
// ChannelStereoLayout), its data word w at LaneOffset(l) + FirstWord + w * WordStride.
//
// Words. Ops::Words says how the data words reach the lanes:
//   WordLoad::ByChunk    chunk by chunk straight from the caller's bytes (a gather per word), in
//                        layouts of one vector a group;
//   WordLoad::UpFront    all of a group's words at its start (plain loads and transposes, for a
//                        set without gathers), kept in the lane state until their chunk.
//
// Output. The samples of one block are written in chunks of 8: chunk 0 is the header sample and
// nibbles 0..6, chunk c > 0 is nibble 7 of word c-1 and nibbles 0..6 of word c, so eight chunks
// fill the 64 samples with no overhang into the next block. The operations transpose a group's
// chunk rows (one per sample, one lane per block) into place. Ops::Groups vectors run interleaved,
// nibble by nibble (whole groups of them: at least one group); a tail below one group goes through
// a zero-padded copy, so no byte outside the caller's areas is read or written.
//
// Included only by kernel files. The includer defines ADPCM_LANE_TARGET as the target attribute
// of its instruction set before the include (empty for a base set), so that every function here,
// once instantiated, is compiled for that set and can inline the operations; nothing here names an
// intrinsic. All of it sits in an unnamed namespace: each kernel file has its own copy, compiled
// for its own set.
//
// What an operations type Ops provides, every function marked with the same target attribute:
//   Vector, Lanes, Groups         the vector (Lanes lanes), and how many vectors run at once
//   MonoLayout, StereoLayout      the layouts of its two entry points (from the ones below)
//   Constants, MakeConstants<Layout>()
//                                 what the lanes need loaded once per call, for one layout
//   LaneState                     a vector of lanes' predictor, step index and data word
//   Words                         WordLoad::ByChunk or WordLoad::UpFront, and with it
//     ByChunk: StartLanes(k, at, s)   reads the header words at `at`; returns the header samples
//              LoadWord(k, at, s)     reads the data word at `at` into s
//     UpFront: StartGroup<Layout>(k, at, s, rows)
//                                     reads all words of the group at `at` into s[v] and sets the
//                                     header samples as rows[v].row[0], v < VectorsPerGroup
//              TakeWord(s, w)         makes data word w the current one
//   DecodeNibble(k, s, j)         decodes nibble j (0..7) of the data word; returns the samples
//   StoreChunk<Layout>(rows, out) writes a group's chunk rows (rows[v], RowsOf<Ops>, one a
//                                 vector) to their place in the group's first block, `out`
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"

#if !defined(ADPCM_LANE_TARGET)
#error "a kernel file defines ADPCM_LANE_TARGET before including the skeleton"
#endif

namespace adpcm {

namespace batch {
namespace {

constexpr std::size_t ChunkSamples = CodesPerWord;
constexpr std::size_t Chunks = BatchSamplesPerBlock / ChunkSamples;
static_assert(Chunks * ChunkSamples == BatchSamplesPerBlock);
static_assert(Chunks == (MonoBlockSize - HeaderWordBytes) / DataWordBytes,
              "a chunk lasts as long as a data word");

enum class WordLoad { ByChunk, UpFront };

// Where a lane's words are read and where its samples go (see the lane layout above).
template <std::size_t Lanes>
struct MonoLayout {
  static constexpr std::size_t Channels = 1;
  static constexpr std::size_t BlocksPerVector = Lanes;
  static constexpr std::size_t VectorsPerGroup = 1;
  static constexpr std::size_t BlockBytes = MonoBlockSize;
  static constexpr std::size_t FirstWord = HeaderWordBytes;
  static constexpr std::size_t WordStride = DataWordBytes;
  static constexpr std::size_t LaneOffset(std::size_t l) { return l * BlockBytes; }
};
template <std::size_t Lanes>
struct StereoLayout {
  static constexpr std::size_t Channels = 2;
  static constexpr std::size_t BlocksPerVector = Lanes / Channels;
  static constexpr std::size_t VectorsPerGroup = 1;
  static constexpr std::size_t BlockBytes = StereoBlockSize;
  static constexpr std::size_t FirstWord = Channels * HeaderWordBytes;
  static constexpr std::size_t WordStride = Channels * DataWordBytes;
  static constexpr std::size_t LaneOffset(std::size_t l) {
    return l / Channels * BlockBytes + l % Channels * HeaderWordBytes;
  }
};
template <std::size_t Lanes>
struct ChannelStereoLayout {
  static constexpr std::size_t Channels = 2;
  static constexpr std::size_t BlocksPerVector = Lanes;
  static constexpr std::size_t VectorsPerGroup = Channels;
  static constexpr std::size_t BlockBytes = StereoBlockSize;
  static constexpr std::size_t FirstWord = Channels * HeaderWordBytes;
  static constexpr std::size_t WordStride = Channels * DataWordBytes;
  static constexpr std::size_t LaneOffset(std::size_t l) { return l * BlockBytes; }
};

// Samples one block writes.
template <class Layout>
constexpr std::size_t BlockSamples = BatchSamplesPerBlock * Layout::Channels;

// A chunk's rows: row[r] holds sample r of the chunk for each lane. A plain array in a struct, over
// Ops: a vector type as a template argument (std::array<__m256i>) would drop its attributes.
template <class Ops>
struct RowsOf {
  typename Ops::Vector row[ChunkSamples];
};

// Decodes Count groups of consecutive blocks, their vectors interleaved nibble by nibble.
template <class Ops, class Layout, std::size_t Count>
ADPCM_LANE_TARGET void DecodeGroups(const std::uint8_t* blocks, std::int16_t* samples) {
  constexpr std::size_t groupBytes = Layout::BlocksPerVector * Layout::BlockBytes;
  constexpr std::size_t groupSamples = Layout::BlocksPerVector * BlockSamples<Layout>;
  constexpr std::size_t vectors = Count * Layout::VectorsPerGroup;
  static_assert(Ops::Words == WordLoad::UpFront || Layout::VectorsPerGroup == 1,
                "a word read chunk by chunk fills one vector");
  const typename Ops::Constants k = Ops::template MakeConstants<Layout>();
  std::array<typename Ops::LaneState, vectors> state;
  std::array<RowsOf<Ops>, vectors> rows;
  for (std::size_t g = 0; g < Count; ++g) {
    if constexpr (Ops::Words == WordLoad::ByChunk) {
      rows[g].row[0] = Ops::StartLanes(k, blocks + g * groupBytes, state[g]);
    } else {
      Ops::template StartGroup<Layout>(k, blocks + g * groupBytes,
                                       &state[g * Layout::VectorsPerGroup],
                                       &rows[g * Layout::VectorsPerGroup]);
    }
  }
  for (std::size_t c = 0; c < Chunks; ++c) {
    if (c > 0) {
      // Nibble 7 of the previous word.
      for (std::size_t v = 0; v < vectors; ++v) {
        rows[v].row[0] = Ops::DecodeNibble(k, state[v], CodesPerWord - 1);
      }
    }
    for (std::size_t v = 0; v < vectors; ++v) {
      if constexpr (Ops::Words == WordLoad::ByChunk) {
        Ops::LoadWord(k, blocks + v * groupBytes + Layout::FirstWord + c * Layout::WordStride,
                      state[v]);
      } else {
        Ops::TakeWord(state[v], c);
      }
    }
#pragma GCC unroll 8
    for (std::size_t r = 1; r < ChunkSamples; ++r) {
      for (std::size_t v = 0; v < vectors; ++v) {
        rows[v].row[r] = Ops::DecodeNibble(k, state[v], r - 1);
      }
    }
    for (std::size_t g = 0; g < Count; ++g) {
      std::int16_t* const chunk = samples + g * groupSamples + c * ChunkSamples * Layout::Channels;
      Ops::template StoreChunk<Layout>(&rows[g * Layout::VectorsPerGroup], chunk);
    }
  }
}

// Fewer blocks than a group takes: decode a zero-padded copy, keep what was asked for.
template <class Ops, class Layout>
ADPCM_LANE_TARGET void DecodeTail(const std::uint8_t* blocks, std::size_t blockCount,
                                  std::int16_t* samples) {
  std::array<std::uint8_t, Layout::BlocksPerVector * Layout::BlockBytes> in{};
  std::array<std::int16_t, Layout::BlocksPerVector * BlockSamples<Layout>> out;
  std::memcpy(in.data(), blocks, blockCount * Layout::BlockBytes);
  DecodeGroups<Ops, Layout, 1>(in.data(), out.data());
  std::memcpy(samples, out.data(), blockCount * BlockSamples<Layout> * sizeof(std::int16_t));
}

template <class Ops, class Layout>
ADPCM_LANE_TARGET void DecodeAll(const std::uint8_t* blocks, std::size_t blockCount,
                                 std::int16_t* samples) {
  constexpr std::size_t step = Layout::BlocksPerVector;
  constexpr std::size_t groups = std::max<std::size_t>(Ops::Groups / Layout::VectorsPerGroup, 1);
  std::size_t b = 0;
  if constexpr (groups > 1) {
    for (; b + groups * step <= blockCount; b += groups * step) {
      DecodeGroups<Ops, Layout, groups>(blocks + b * Layout::BlockBytes,
                                        samples + b * BlockSamples<Layout>);
    }
  }
  for (; b + step <= blockCount; b += step) {
    DecodeGroups<Ops, Layout, 1>(blocks + b * Layout::BlockBytes,
                                 samples + b * BlockSamples<Layout>);
  }
  if (b < blockCount) {
    DecodeTail<Ops, Layout>(blocks + b * Layout::BlockBytes, blockCount - b,
                            samples + b * BlockSamples<Layout>);
  }
}

// A path's entry points (DecodePath), mono and stereo.
template <class Ops>
struct DecodeLanes {
  static void Blocks(const std::uint8_t* blocks, std::size_t blockCount, std::int16_t* samples) {
    DecodeAll<Ops, typename Ops::MonoLayout>(blocks, blockCount, samples);
  }
  static void StereoBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                           std::int16_t* frames) {
    DecodeAll<Ops, typename Ops::StereoLayout>(blocks, blockCount, frames);
  }
};

}  // namespace
}  // namespace batch

}  // namespace adpcm
