// The vector batch decoder, written once over an instruction set's operations: the AVX2 and
// AVX-512 kernel files each instantiate it with their own operations type. See DecodeBatch.h for
// the contract.
//
// Lane layout. One vector lane decodes one block (mono) or one channel of a stereo block (stereo:
// lanes 2j and 2j+1 are the left and right channel of block j), straight from the caller's bytes:
// a lane's header word at Layout::LaneOffset(l), its data word c at LaneOffset(l) + FirstWord +
// c * WordStride.
//
// Output. The samples of one block are written in chunks of 8: chunk 0 is the header sample and
// nibbles 0..6, chunk c > 0 is nibble 7 of word c-1 and nibbles 0..6 of word c, so eight chunks
// fill the 64 samples with no overhang into the next block. The operations transpose a chunk's
// rows (one per sample, one lane per block) into place. Ops::Groups vectors of blocks run
// interleaved, nibble by nibble; a tail below one vector goes through a zero-padded copy, so no
// byte outside the caller's areas is read or written.
//
// Included only by kernel files. The includer defines ADPCM_LANE_TARGET as the target attribute
// of its instruction set before the include, so that every function here, once instantiated, is
// compiled for that set and can inline the operations; nothing here names an intrinsic. All of it
// sits in an unnamed namespace: each kernel file has its own copy, compiled for its own set.
//
// What an operations type Ops provides, every function marked with the same target attribute:
//   Vector, Lanes, Groups         the vector (Lanes blocks or channels), and how many run at once
//   Constants, MakeConstants<Layout>()
//                                 what the lanes need loaded once per call, for one layout
//   LaneState                     a vector of lanes' predictor, step index and data word
//   StartLanes(k, at, s)          reads the header words at `at`; returns the header samples
//   LoadWord(k, at, s)            reads the data word at `at` into s
//   DecodeNibble(k, s, j)         decodes nibble j (0..7) of the data word; returns the samples
//   StoreChunk<Layout>(rows, out) writes a chunk's rows (RowsOf<Ops>) to its place in the
//                                 first block, `out`
#pragma once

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

// Where a lane's words are read and where its samples go, in mono (lane l is block l) and in
// stereo (lanes 2j, 2j+1 are the channels of block j).
template <std::size_t Lanes>
struct MonoLayout {
  static constexpr std::size_t Channels = 1;
  static constexpr std::size_t BlocksPerVector = Lanes;
  static constexpr std::size_t BlockBytes = MonoBlockSize;
  static constexpr std::size_t FirstWord = HeaderWordBytes;
  static constexpr std::size_t WordStride = DataWordBytes;
  static constexpr std::size_t LaneOffset(std::size_t l) { return l * BlockBytes; }
};
template <std::size_t Lanes>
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

// Samples one block writes.
template <class Layout>
constexpr std::size_t BlockSamples = BatchSamplesPerBlock * Layout::Channels;

// A chunk's rows: row[r] holds sample r of the chunk for each lane. A plain array in a struct, over
// Ops: a vector type as a template argument (std::array<__m256i>) would drop its attributes.
template <class Ops>
struct RowsOf {
  typename Ops::Vector row[ChunkSamples];
};

// Decodes Count vectors of consecutive blocks, the groups interleaved nibble by nibble.
template <class Ops, class Layout, std::size_t Count>
ADPCM_LANE_TARGET void DecodeGroups(const std::uint8_t* blocks, std::int16_t* samples) {
  constexpr std::size_t groupBytes = Layout::BlocksPerVector * Layout::BlockBytes;
  constexpr std::size_t groupSamples = Layout::BlocksPerVector * BlockSamples<Layout>;
  const typename Ops::Constants k = Ops::template MakeConstants<Layout>();
  std::array<typename Ops::LaneState, Count> state;
  std::array<RowsOf<Ops>, Count> rows;
  for (std::size_t g = 0; g < Count; ++g) {
    rows[g].row[0] = Ops::StartLanes(k, blocks + g * groupBytes, state[g]);
  }
  for (std::size_t c = 0; c < Chunks; ++c) {
    if (c > 0) {
      // Nibble 7 of the previous word.
      for (std::size_t g = 0; g < Count; ++g) {
        rows[g].row[0] = Ops::DecodeNibble(k, state[g], CodesPerWord - 1);
      }
    }
    for (std::size_t g = 0; g < Count; ++g) {
      Ops::LoadWord(k, blocks + g * groupBytes + Layout::FirstWord + c * Layout::WordStride,
                    state[g]);
    }
#pragma GCC unroll 8
    for (std::size_t r = 1; r < ChunkSamples; ++r) {
      for (std::size_t g = 0; g < Count; ++g) {
        rows[g].row[r] = Ops::DecodeNibble(k, state[g], r - 1);
      }
    }
    for (std::size_t g = 0; g < Count; ++g) {
      Ops::template StoreChunk<Layout>(
          rows[g], samples + g * groupSamples + c * ChunkSamples * Layout::Channels);
    }
  }
}

// Fewer blocks than a vector takes: decode a zero-padded copy, keep what was asked for.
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
  std::size_t b = 0;
  if constexpr (Ops::Groups > 1) {
    for (; b + Ops::Groups * step <= blockCount; b += Ops::Groups * step) {
      DecodeGroups<Ops, Layout, Ops::Groups>(blocks + b * Layout::BlockBytes,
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
    DecodeAll<Ops, MonoLayout<Ops::Lanes>>(blocks, blockCount, samples);
  }
  static void StereoBlocks(const std::uint8_t* blocks, std::size_t blockCount,
                           std::int16_t* frames) {
    DecodeAll<Ops, StereoLayout<Ops::Lanes>>(blocks, blockCount, frames);
  }
};

}  // namespace
}  // namespace batch

}  // namespace adpcm
