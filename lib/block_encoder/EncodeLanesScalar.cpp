// The portable speculative kernel: the lanes of a pass as independent scalar chains coded in
// lockstep. There are no vector instructions here; the gain over serial coding comes from the
// processor overlapping the chains' serial dependencies, which the branch-free coder allows.
#include <cstddef>

#include "block_encoder/ScalarCoder.h"
#include "block_encoder/LaneKernelsDefinition.h"

namespace adpcm {

namespace batch {
namespace {

// Four chains fill the integer registers of x86-64 without spilling and hide most of the
// ~20-cycle latency of one coded sample.
inline constexpr std::size_t ScalarChains = 4;

template <std::size_t Channels>
void SpeculateChains(const SpeculationJob& job) {
  constexpr std::size_t Lanes = ScalarChains / Channels;
  static_assert(Lanes * Channels == ScalarChains);
  const LanePlan& plan = job.plan;
  const std::size_t pieceSamples = std::size_t{FramesPerPiece} * Channels;
  const auto blockBytes = static_cast<std::size_t>(BlockSizeFor(static_cast<int>(Channels)));

  std::int32_t index[ScalarChains];
  for (std::size_t lane = 0; lane < Lanes; ++lane) {
    for (std::size_t c = 0; c < Channels; ++c) {
      index[lane * Channels + c] = lane == 0 ? job.trueIndex[c] : PrerollStartIndex;
    }
  }
  for (std::uint32_t step = 0; step < plan.steps; ++step) {
    const std::int16_t* frames[ScalarChains];
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
      const std::int16_t* piece =
          job.pcm + plan.ReadBlock(static_cast<std::uint32_t>(lane), step) * pieceSamples;
      for (std::size_t c = 0; c < Channels; ++c) frames[lane * Channels + c] = piece + c;
    }
    ChainOutput out[ScalarChains];
    CodeChains<ScalarChains>(frames, static_cast<std::ptrdiff_t>(Channels), index, out);
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
      const auto laneId = static_cast<std::uint32_t>(lane);
      if (!plan.Owns(laneId, step)) continue;
      const std::size_t block = plan.ReadStart(laneId) + step;
      for (std::size_t c = 0; c < Channels; ++c) {
        StoreChain(out[lane * Channels + c], static_cast<std::int32_t>(Channels),
                   static_cast<std::int32_t>(c), job.blocks + block * blockBytes);
        job.endIndex[block * Channels + c] =
            static_cast<std::uint8_t>(index[lane * Channels + c]);
      }
    }
  }
}

}  // namespace

template <>
struct LanePath<KernelPath::Scalar> {
  static std::uint32_t LaneCount(std::int32_t channels) {
    return static_cast<std::uint32_t>(ScalarChains / static_cast<std::size_t>(channels));
  }
  static void Speculate(const SpeculationJob& job) {
    if (job.channels == 1) {
      SpeculateChains<1>(job);
    } else {
      SpeculateChains<2>(job);
    }
  }
};
template struct LaneKernels<KernelPath::Scalar>;

}  // namespace batch

}  // namespace adpcm
