// How one speculative pass splits a chunk of blocks over the lanes of a kernel, and the kernel
// family that runs such a pass. Internal to the batch encoder.
//
// Every lane runs the same number of block steps, so a vector kernel advances all lanes with the
// same instructions. Lane 0 starts at block 0 from the true incoming step index and owns every
// block it codes. Lane s >= 1 starts `preroll` blocks before the first block it owns, from
// PrerollStartIndex; the blocks of that pre-roll belong to lane s - 1 and are coded only to let
// the guessed index settle. Owned ranges are contiguous and cover the chunk exactly once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"

namespace adpcm {

namespace batch {

// Where a lane's pre-roll starts. Any valid index works; 0 is where quiet audio settles, and
// from 0 the index climbs by up to 8 per sample, so one block of pre-roll reaches any level.
inline constexpr std::int32_t PrerollStartIndex = 0;
static_assert(PrerollStartIndex >= 0 && PrerollStartIndex <= MaxStepIndex);

struct LanePlan {
  std::uint32_t blockCount = 0;   // blocks of the chunk, N
  std::uint32_t laneCount = 1;    // lanes the kernel runs, active or not
  std::uint32_t activeLanes = 1;  // lanes that own at least one block
  std::uint32_t steps = 0;        // block steps every lane runs, T
  std::uint32_t preroll = 0;      // P; lanes >= 1 own steps P..T-1 of their run

  // The first block lane s owns, and the block it reads at step 0.
  std::uint32_t OwnBegin(std::uint32_t lane) const {
    return lane == 0 ? 0 : steps + (lane - 1) * (steps - preroll);
  }
  std::uint32_t ReadStart(std::uint32_t lane) const {
    return lane == 0 ? 0 : OwnBegin(lane) - preroll;
  }
  std::uint32_t OwnEnd(std::uint32_t lane) const {
    return std::min(lane == 0 ? steps : OwnBegin(lane) + steps - preroll, blockCount);
  }
  // Lanes past the end (and pre-roll steps) still compute; they read the last block again so
  // that no read leaves the chunk, and their results are dropped.
  std::uint32_t ReadBlock(std::uint32_t lane, std::uint32_t step) const {
    return std::min(ReadStart(lane) + step, blockCount - 1);
  }
  bool Owns(std::uint32_t lane, std::uint32_t step) const {
    const std::uint32_t block = ReadStart(lane) + step;
    return block >= OwnBegin(lane) && block < OwnEnd(lane);
  }
};

// Splits blockCount (>= 1) blocks over at most laneCount lanes. A segment shorter than
// minOwnBlocks would spend most of its work on pre-roll, so short chunks use fewer lanes.
inline LanePlan MakeLanePlan(std::uint32_t blockCount, std::uint32_t laneCount,
                             std::uint32_t preroll, std::uint32_t minOwnBlocks) {
  LanePlan plan;
  plan.blockCount = blockCount;
  plan.laneCount = laneCount;
  plan.preroll = preroll;
  const std::uint32_t wanted = std::clamp(blockCount / minOwnBlocks, 1u, laneCount);
  if (wanted == 1 || blockCount <= preroll) {
    plan.steps = blockCount;
    plan.activeLanes = 1;
    return plan;
  }
  // wanted lanes own T, T - P, T - P, ... blocks: T - P = ceil((N - P) / wanted).
  plan.steps = preroll + (blockCount - preroll + wanted - 1) / wanted;
  plan.activeLanes = 1;
  while (plan.activeLanes < laneCount && plan.OwnBegin(plan.activeLanes) < blockCount) {
    ++plan.activeLanes;
  }
  return plan;
}

// One speculative pass: code every block of the chunk, each lane from its own start index, and
// record for every owned block the index it ended with (endIndex[block * channels + channel]).
struct SpeculationJob {
  LanePlan plan;
  const std::int16_t* pcm = nullptr;  // plan.blockCount pieces, interleaved when stereo
  std::int32_t channels = 1;
  std::int32_t trueIndex[2] = {0, 0};  // lane 0's start, per channel
  std::uint8_t* blocks = nullptr;
  std::uint8_t* endIndex = nullptr;
};

// The encoder's kernel family: path P's speculative kernel, its lane count for a channel count
// (mono and stereo differ because a stereo lane carries two chains) and its pass, which requires
// job.plan.laneCount to equal that count. They are declared for every path; P's kernel file
// defines LanePath<P> (LaneCount and Speculate, with these signatures) and instantiates
// LaneKernels<P> from LaneKernelsDefinition.h, so only a path the build compiles has them, and
// they must only be called when KernelPathSupported says the path runs here.
template <KernelPath P>
struct LaneKernels {
  static std::uint32_t LaneCount(std::int32_t channels);
  static void Speculate(const SpeculationJob& job);
};
template <KernelPath P>
struct LanePath;

// The family in the kernel registry's terms (KernelTable).
struct LaneFamily {
  struct Entry {
    std::uint32_t (*laneCount)(std::int32_t channels) = nullptr;
    void (*speculate)(const SpeculationJob& job) = nullptr;
  };
  template <KernelPath P>
  static constexpr Entry On() {
    return {LaneKernels<P>::LaneCount, LaneKernels<P>::Speculate};
  }
};

}  // namespace batch

}  // namespace adpcm
