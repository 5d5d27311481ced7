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

  const std::uint32_t* fromCost;
  const std::int32_t* fromPredictor;
  const std::int32_t* step;
  std::array<const std::int32_t*, Magnitudes> move;  // by magnitude: its move at each index
  std::int32_t* greedy;  // written: each path's greedy place for this frame
  std::uint32_t* toCost;
  std::int32_t* toPredictor;
  std::int32_t* trace;  // written: parent index << 8 | code
};

template <KernelPath P>
struct SweepKernels {
  // One frame: every index's cheapest candidate from the paths of the column before, each
  // having tried the codes within radius (0..3, or MaxRadius: all) of its greedy code. The two
  // clamped ends are left to the caller.
  static void Frame(std::int32_t radius, std::int32_t sample, const SweepRows& rows);
  // Takes the cheapest live cost off every live cost, capped (Rebased).
  static void Rebase(std::uint32_t* cost);
};

// The family in the kernel registry's terms (KernelTable).
struct SweepFamily {
  struct Entry {
    void (*frame)(std::int32_t radius, std::int32_t sample, const SweepRows& rows) = nullptr;
    void (*rebase)(std::uint32_t* cost) = nullptr;
  };
  template <KernelPath P>
  static constexpr Entry On() {
    return {SweepKernels<P>::Frame, SweepKernels<P>::Rebase};
  }
};

}  // namespace adpcm::search
