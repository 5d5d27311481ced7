// The batch encoder: speculation over lanes, a short serial fix-up, and a fall-back.
//
// Why it can run in parallel at all: a block's codes depend on its own piece and on one number
// from the past, the step index (0..88) its channel ends the previous block with; the predictor
// restarts from the raw frame 0 of every block. Coding a file is therefore a finite-state machine
// over 89 states, driven block by block, and two runs of it that reach the same index at the
// same block boundary agree from there on. On real audio runs started from different indices
// meet within a few blocks, because the index follows the signal's loudness, not its history.
//
// The pass, per chunk of at most MaxChunkBlocks blocks:
//  1. Speculate. The chunk is cut into contiguous segments, one per lane, and a kernel codes all
//     segments at once. Segment 0 starts from the true incoming index. Every later segment starts
//     from a guess: its lane first codes the PrerollBlocks blocks before the segment from
//     PrerollStartIndex and keeps only the index they end with. For every block the lane owns it
//     writes the block and records the index the block ends with (the speculative end index).
//  2. Fix up, in segment order. The true index entering segment s is the true end of segment
//     s - 1. When it differs from the guess the lane used (the index in the header of the
//     segment's first block), the segment's blocks are coded again serially from the true index
//     until one ends on its speculative end index: from that block on both runs are the same, so
//     the speculative blocks are already right. If none does, the serial run covered the whole
//     segment and its end is the true end. Stereo channels are separate machines and are fixed
//     up separately.
//  3. Bound the worst case. Input on which runs never meet exists (a steady tone can hold two
//     index cycles side by side), and there the fix-up would recode nearly every block, on top
//     of the speculative pass. So the fix-up has a budget: 1 / FixUpFailDivisor of the chunk, and
//     never less than FixUpBlocksPerLane for each lane (a short chunk has short segments, and a
//     few blocks of fix-up on some of them are normal). Once the budget is spent, the rest of
//     the chunk is coded serially from the true index, and the
//     following blocks are coded serially for a while (MinFallbackBlocks, doubling on each
//     consecutive failed retry up to MaxFallbackBlocks) before speculation is tried again. The
//     serial coder there is EncodeBlock itself, so such input costs what the plain serial
//     encoder costs plus one speculative pass and one budget of fix-up per retry, a few per
//     cent; its branches are at their most predictable on exactly the periodic input that
//     defeats speculation.
//
// The same idea one level up, for the drivers' threads: a whole batch is coded from indices
// guessed from the pieces in front of it (GuessEnteringIndices), before the batch in front is
// done, and settled when that batch hands over its true end indices (SettleBatch): the batch is
// coded again from the true indices, serially, until its runs meet the guessed ones.
#include "block_encoder/EncodeBatch.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "block_encoder/BlockEncoder.h"
#include "block_encoder/ScalarCoder.h"
#include "block_encoder/LanePlan.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

namespace batch {
namespace {

inline constexpr std::uint32_t MaxChunkBlocks = 4096;
inline constexpr std::uint32_t PrerollBlocks = 3;
inline constexpr std::uint32_t MinOwnBlocks = 4 * PrerollBlocks;
inline constexpr std::uint64_t FixUpFailDivisor = 16;
inline constexpr std::uint64_t FixUpBlocksPerLane = 8;
inline constexpr std::uint64_t MinFallbackBlocks = 4 * MaxChunkBlocks;
inline constexpr std::uint64_t MaxFallbackBlocks = 64 * MaxChunkBlocks;
static_assert(MinOwnBlocks > PrerollBlocks, "a segment must own more than its pre-roll");
static_assert(MinFallbackBlocks <= MaxFallbackBlocks);

// Header byte that holds a channel's starting step index.
inline constexpr std::size_t HeaderIndexByte = HeaderStepShift / 8;

struct Scratch {
  // Speculative end index per owned block and channel; indices fit a byte (0..88).
  std::array<std::uint8_t, std::size_t{MaxChunkBlocks} * MaxChannels> endIndex;
};

std::size_t PieceSamples(std::int32_t channels) {
  return static_cast<std::size_t>(FramesPerPiece) * static_cast<std::size_t>(channels);
}
std::size_t BlockBytes(std::int32_t channels) {
  return static_cast<std::size_t>(BlockSizeFor(channels));
}

// The serial reference itself, piece by piece. Each piece is copied in front of a frame of zeros,
// which is the 65th frame EncodeBlock reads.
void CodeSerially(const std::int16_t* pcm, std::size_t blockCount, std::int32_t channels,
                  std::uint8_t* blocks, std::int32_t (&stepIndex)[MaxChannels]) {
  std::array<std::int16_t, (FramesPerPiece + 1) * MaxChannels> area{};
  for (std::size_t b = 0; b < blockCount; ++b) {
    std::copy_n(pcm + b * PieceSamples(channels), PieceSamples(channels), area.data());
    EncodeBlock(PieceSizeFor(channels), blocks + b * BlockBytes(channels), area.data(), channels,
                stepIndex[0], stepIndex[1]);
  }
}

// The dispatch table: each path's kernel at KernelPathIndex (see KernelTable).
using LaneKernel = LaneFamily::Entry;
constexpr auto LaneKernelTable = KernelTable<LaneFamily>();

struct FixUpResult {
  std::uint64_t fixedBlocks;     // distinct blocks that were coded again
  std::uint32_t settledBlocks;   // blocks known right; the rest is left to the serial coder
};

// Step 2 of the pass, within a budget of fixed-up blocks. When the budget runs out inside a
// segment, that segment and all after it are left unsettled, to be coded serially from its start.
// Leaves stepIndex at the true index entering the first block that is not settled (the end of the
// chunk when all are).
FixUpResult FixUp(const SpeculationJob& job, std::uint64_t budget,
                  std::int32_t (&stepIndex)[MaxChannels]) {
  const LanePlan& plan = job.plan;
  const auto channels = static_cast<std::size_t>(job.channels);
  std::uint64_t fixedBlocks = 0;
  for (std::uint32_t lane = 0; lane < plan.activeLanes; ++lane) {
    const std::uint32_t begin = plan.OwnBegin(lane);
    const std::uint32_t end = plan.OwnEnd(lane);
    const std::int32_t entering[MaxChannels] = {stepIndex[0], stepIndex[1]};
    std::uint32_t longest = 0;
    for (std::size_t c = 0; c < channels; ++c) {
      const std::uint8_t* const lastEnd = &job.endIndex[(end - 1) * channels + c];
      const std::int32_t guess =
          job.blocks[begin * BlockBytes(job.channels) + HeaderWordBytes * c + HeaderIndexByte];
      if (guess == stepIndex[c]) {  // always so for lane 0
        stepIndex[c] = *lastEnd;
        continue;
      }
      std::int32_t index = stepIndex[c];
      std::uint32_t block = begin;
      bool met = false;
      while (block < end && !met) {
        if (fixedBlocks + std::max(longest, block - begin) >= budget) {
          stepIndex[0] = entering[0];
          stepIndex[1] = entering[1];
          return {fixedBlocks + std::max(longest, block - begin), begin};
        }
        index = CodeChannelBlock(job.pcm + block * PieceSamples(job.channels), job.channels,
                                 static_cast<std::int32_t>(c), index,
                                 job.blocks + block * BlockBytes(job.channels));
        met = index == job.endIndex[block * channels + c];
        ++block;
      }
      longest = std::max(longest, block - begin);
      stepIndex[c] = met ? *lastEnd : index;
    }
    fixedBlocks += longest;
  }
  return {fixedBlocks, plan.blockCount};
}

void EncodeChunk(const LaneKernel& kernel, const std::int16_t* pcm, std::uint32_t blockCount,
                 std::int32_t channels, std::uint8_t* blocks, EncoderBatchState& state,
                 Scratch& scratch) {
  std::int32_t stepIndex[MaxChannels] = {state.stepIndex0, state.stepIndex1};
  if (state.serialBlocksLeft > 0) {
    CodeSerially(pcm, blockCount, channels, blocks, stepIndex);
    state.serialBlocksLeft -= std::min<std::uint64_t>(state.serialBlocksLeft, blockCount);
    state.stats.serialBlocks += blockCount;
  } else {
    SpeculationJob job;
    job.plan = MakeLanePlan(blockCount, kernel.laneCount(channels), PrerollBlocks, MinOwnBlocks);
    job.pcm = pcm;
    job.channels = channels;
    job.trueIndex[0] = stepIndex[0];
    job.trueIndex[1] = channels == MaxChannels ? stepIndex[1] : 0;
    job.blocks = blocks;
    job.endIndex = scratch.endIndex.data();
    kernel.speculate(job);
    const std::uint64_t budget = std::max<std::uint64_t>(
        blockCount / FixUpFailDivisor, FixUpBlocksPerLane * job.plan.activeLanes);
    const FixUpResult fixed = FixUp(job, budget, stepIndex);
    const std::uint32_t unsettled = blockCount - fixed.settledBlocks;
    CodeSerially(pcm + fixed.settledBlocks * PieceSamples(channels), unsettled, channels,
                 blocks + fixed.settledBlocks * BlockBytes(channels), stepIndex);
    state.stats.speculativePasses += 1;
    state.stats.speculatedBlocks += fixed.settledBlocks;
    state.stats.fixedUpBlocks += fixed.fixedBlocks;
    state.stats.serialBlocks += unsettled;
    if (unsettled > 0) {
      state.nextFallbackBlocks =
          std::clamp(2 * state.nextFallbackBlocks, MinFallbackBlocks, MaxFallbackBlocks);
      state.serialBlocksLeft = state.nextFallbackBlocks;
    } else {
      state.nextFallbackBlocks = 0;
    }
  }
  state.stats.blocks += blockCount;
  state.stepIndex0 = stepIndex[0];
  if (channels == MaxChannels) state.stepIndex1 = stepIndex[1];
}

}  // namespace
}  // namespace batch

void EncodeBlocks(KernelPath path, const std::int16_t* pcm, std::size_t blockCount,
                  std::int32_t channels, std::uint8_t* blocks, EncoderBatchState& state) {
  using namespace batch;
  // 8 KiB: small enough for any stack the drivers run on, and it keeps the call reentrant.
  Scratch scratch;
  const LaneKernel& kernel = LaneKernelTable[KernelPathIndex(UsableKernelPath(path))];
  std::size_t done = 0;
  while (done < blockCount) {
    const auto count =
        static_cast<std::uint32_t>(std::min<std::size_t>(blockCount - done, MaxChunkBlocks));
    EncodeChunk(kernel, pcm + done * PieceSamples(channels), count, channels,
                blocks + done * BlockBytes(channels), state, scratch);
    done += count;
  }
}

void EncodeBlocks(KernelPath path, const std::int16_t* pcm, std::size_t blockCount,
                  std::int32_t channels, std::uint8_t* blocks, std::int32_t& stepIndex0,
                  std::int32_t& stepIndex1, SpeculationStats* stats) {
  EncoderBatchState state;
  state.stepIndex0 = stepIndex0;
  state.stepIndex1 = channels == MaxChannels ? stepIndex1 : 0;
  EncodeBlocks(path, pcm, blockCount, channels, blocks, state);
  stepIndex0 = state.stepIndex0;
  if (channels == MaxChannels) stepIndex1 = state.stepIndex1;
  if (stats != nullptr) {
    stats->speculativePasses += state.stats.speculativePasses;
    stats->blocks += state.stats.blocks;
    stats->speculatedBlocks += state.stats.speculatedBlocks;
    stats->fixedUpBlocks += state.stats.fixedUpBlocks;
    stats->serialBlocks += state.stats.serialBlocks;
  }
}

void GuessEnteringIndices(const std::int16_t* pcm, std::int32_t channels, std::int32_t& stepIndex0,
                          std::int32_t& stepIndex1) {
  using namespace batch;
  std::array<std::uint8_t, BlockSizeFor(MaxChannels)> discarded;
  std::int32_t index[MaxChannels] = {PrerollStartIndex, PrerollStartIndex};
  for (std::size_t b = 0; b < EnteringGuessBlocks; ++b) {
    for (std::int32_t c = 0; c < channels; ++c) {
      index[c] = CodeChannelBlock(pcm + b * PieceSamples(channels), channels, c, index[c],
                                  discarded.data());
    }
  }
  stepIndex0 = index[0];
  if (channels == MaxChannels) stepIndex1 = index[1];
}

std::size_t SettleBatch(const std::int16_t* pcm, std::size_t blockCount, std::int32_t channels,
                        std::uint8_t* blocks, std::int32_t trueIndex0, std::int32_t trueIndex1,
                        std::int32_t& endIndex0, std::int32_t& endIndex1) {
  using namespace batch;
  const auto count = static_cast<std::size_t>(channels);
  const std::size_t blockBytes = BlockBytes(channels);
  std::int32_t* const endIndex[MaxChannels] = {&endIndex0, &endIndex1};
  // The guessed run's index for channel c entering block b stands in that block's header; after
  // the last block it is the guessed end.
  const auto guessedEntering = [&](std::size_t block, std::size_t c) -> std::int32_t {
    return block < blockCount ? blocks[block * blockBytes + HeaderWordBytes * c + HeaderIndexByte]
                              : *endIndex[c];
  };
  std::int32_t index[MaxChannels] = {trueIndex0, channels == MaxChannels ? trueIndex1 : 0};
  const auto runsMeet = [&](std::size_t block) {
    for (std::size_t c = 0; c < count; ++c) {
      if (index[c] != guessedEntering(block, c)) return false;
    }
    return true;
  };
  if (blockCount == 0) {
    endIndex0 = trueIndex0;  // an empty batch ends where it starts
    if (channels == MaxChannels) endIndex1 = trueIndex1;
    return 0;
  }
  if (runsMeet(0)) return 0;

  // The serial coder itself, both channels at once: a channel whose runs already agree is coded
  // again into the same bytes. It is several times faster than coding channel by channel, and
  // on input where the runs never meet this recodes the whole batch.
  std::size_t block = 0;
  bool met = false;
  while (block < blockCount && !met) {
    CodeSerially(pcm + block * PieceSamples(channels), 1, channels, blocks + block * blockBytes,
                 index);
    ++block;
    met = runsMeet(block);
  }
  if (!met) {
    for (std::size_t c = 0; c < count; ++c) *endIndex[c] = index[c];
  }
  return block;
}

}  // namespace adpcm
