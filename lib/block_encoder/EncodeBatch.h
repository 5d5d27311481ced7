// The batch block encoder: many whole pieces of one file in, the same blocks EncodeBlock writes
// out, coded lane-parallel on the widest instruction set available.
//
// Pure computation on caller-owned buffers; no allocation. What must run on from one batch of a
// file to the next (the step indices and the adaptive fall-back) lives in EncoderBatchState.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/KernelPath.h"

namespace adpcm {

// What the speculation did. Counts are blocks (a stereo block counts once). speculatedBlocks
// were settled by a speculative pass, fixedUpBlocks of those were coded a second time serially
// because their lane had guessed the wrong start index, serialBlocks were coded by the serial
// encoder only (after a fix-up ran out of its budget, and in the fall-back that follows).
// speculativePasses counts the chunks on which speculation was tried.
struct SpeculationStats {
  std::uint64_t speculativePasses = 0;
  std::uint64_t blocks = 0;
  std::uint64_t speculatedBlocks = 0;
  std::uint64_t fixedUpBlocks = 0;
  std::uint64_t serialBlocks = 0;
};

// The state of one file's encoding between batches. Start a file with a default-constructed one
// (both step indices 0); keep it for every batch of that file, in order.
struct EncoderBatchState {
  std::int32_t stepIndex0 = 0;
  std::int32_t stepIndex1 = 0;  // unused in mono
  // Blocks still to be coded serially before speculation is tried again, and how many blocks
  // the next fall-back lasts; it doubles with each failed retry so that input on which
  // speculation never pays costs little more than serial coding.
  std::uint64_t serialBlocksLeft = 0;
  std::uint64_t nextFallbackBlocks = 0;
  SpeculationStats stats;
};

// Encodes blockCount whole pieces (pcm: blockCount * 64 frames, interleaved when channels is 2)
// into blockCount blocks back to back, byte-identical to calling EncodeBlock once per piece with
// a frame of zeros after it. Any path may be asked for: one the processor lacks steps down by
// UsableKernelPath, and every path gives the same bytes. channels is 1 or 2; the step indices
// lie in 0..88.
void EncodeBlocks(KernelPath path, const std::int16_t* pcm, std::size_t blockCount,
                  std::int32_t channels, std::uint8_t* blocks, EncoderBatchState& state);

// The same for one isolated batch: stepIndex0/1 carry in and out like EncodeBlock's (stepIndex1
// is neither read nor written in mono); stats, when given, is added to. The fall-back state
// starts fresh on every call, so a file should prefer the EncoderBatchState form.
void EncodeBlocks(KernelPath path, const std::int16_t* pcm, std::size_t blockCount,
                  std::int32_t channels, std::uint8_t* blocks, std::int32_t& stepIndex0,
                  std::int32_t& stepIndex1, SpeculationStats* stats = nullptr);

// A batch coded before the one in front of it is done (on another core, say) starts from a guess
// and is settled once the true entering indices are known.
//
// GuessEnteringIndices codes the EnteringGuessBlocks pieces just before the batch (pcm points at
// the first of them) from a fixed index and gives the indices they end with: the step index
// follows the signal's loudness, so this is usually the true entering index or close to it.
inline constexpr std::size_t EnteringGuessBlocks = 3;
void GuessEnteringIndices(const std::int16_t* pcm, std::int32_t channels, std::int32_t& stepIndex0,
                          std::int32_t& stepIndex1);

// SettleBatch takes blockCount blocks that EncodeBlocks coded from guessed indices (the ones in
// the first block's header), ending on endIndex0/1, and makes them the blocks a run from the true
// entering indices writes: each channel's leading blocks are coded again from the true index
// until one ends on the index the guessed run ended it with, since from there on both runs are
// the same. endIndex0/1 receive the true end indices. Returns how many leading blocks were coded
// again (the more of the two channels); blockCount when the runs never met.
std::size_t SettleBatch(const std::int16_t* pcm, std::size_t blockCount, std::int32_t channels,
                        std::uint8_t* blocks, std::int32_t trueIndex0, std::int32_t trueIndex1,
                        std::int32_t& endIndex0, std::int32_t& endIndex1);

}  // namespace adpcm
