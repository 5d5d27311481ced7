// The index sweep's kernels, one set per instruction-set path (common/KernelPath.h): the same
// plain loops over the padded rows of a column (SweepKernelsDefinition.h), compiled for each
// path's vector width, so every path works out the same values.
#pragma once

#include <array>
#include <cstdint>

#include "block_search/SearchSteps.h"
#include "common/KernelPath.h"

namespace adpcm::search {

// The rows of one frame's sweep, each SweepRows::Width entries long, index i at Pad + i: padded
// on both sides, so that the loads at offsets -8..+1 of every index stay inside, and a whole
// number of vectors covers the 89 indices.
struct SweepRows {
  static constexpr std::int32_t Pad = 8;
  static constexpr std::int32_t Lanes = 96;
  static constexpr std::int32_t Width = Pad + Lanes + Pad;
  // The widest vector's lanes: the index range of a frame is cut to whole vectors of them.
  static constexpr std::int32_t Step = 8;

  const std::uint32_t* fromCost;
  const std::int32_t* fromPredictor;
  const std::int32_t* step;
  std::array<const std::int32_t*, Magnitudes> move;  // by magnitude: its move at each index
  std::int32_t* greedy;  // written below MaxRadius: each path's greedy place for this frame
  std::uint32_t* toCost;
  std::int32_t* toPredictor;
  // Written: the code of each index's path, which names its parent too (the index the code
  // moves from to this one, had it not been clamped).
  std::int32_t* trace;
  // The indices first..last - 1 are worked out; no path reaches the others. Multiples of
  // SweepRows::Step, within 0..Lanes.
  std::int32_t first;
  std::int32_t last;
};

// The lowest and the highest index that a live path is at.
struct SweepBand {
  std::int32_t lowest;
  std::int32_t highest;
};

template <KernelPath P>
struct SweepKernels {
  // One frame: each index's cheapest candidate from the paths of the column before, each
  // having tried the codes within radius (0..3, or MaxRadius: all) of its greedy code. The two
  // clamped ends are left to the caller.
  static void Frame(std::int32_t radius, std::int32_t sample, const SweepRows& rows);
  // Takes the cheapest live cost off every live cost of the indices first..last - 1, where
  // every live path is, capped (Rebased); returns where the live paths are.
  static SweepBand Rebase(std::uint32_t* cost, std::int32_t first, std::int32_t last);
};

// The family in the kernel registry's terms (KernelTable).
struct SweepFamily {
  struct Entry {
    void (*frame)(std::int32_t radius, std::int32_t sample, const SweepRows& rows) = nullptr;
    SweepBand (*rebase)(std::uint32_t* cost, std::int32_t first, std::int32_t last) = nullptr;
  };
  template <KernelPath P>
  static constexpr Entry On() {
    return {SweepKernels<P>::Frame, SweepKernels<P>::Rebase};
  }
};

}  // namespace adpcm::search
