// The index sweep's kernels, one set per instruction-set path (common/KernelPath.h): the same
// plain loops over the rows of a column, a chain per lane (SweepKernelsDefinition.h), compiled
// for each path's vector width, so every path works out the same values.
#pragma once

#include <array>
#include <cstdint>

#include "block_search/SearchSteps.h"
#include "common/KernelPath.h"

namespace adpcm::search {

// The rows the sweep works on: many chains (each a channel of a block) side by side, a lane
// each. Each lane keeps its paths in rows of its own reckoning: the path at step index i of lane
// c is in row Lowest + i - base[c], where base[c] is the lowest index the lane has a path at, so
// that whatever their levels the lanes' paths share the same few rows and a vector is busy
// wherever a row is worked out. The rows under Lowest - 1 hold no path, so that the loads at
// offsets -8..+1 of every row worked out stay inside, and there is one row above index 88 of the
// lowest base.
struct SweepRows {
  static constexpr std::int32_t Chains = 16;
  static constexpr std::int32_t Below = 8;
  static constexpr std::int32_t Lowest = Below + 1;
  static constexpr std::int32_t Count = Lowest + StepCount + 1;
  template <typename T>
  using Row = std::array<T, Chains>;
  template <typename T>
  using Column = std::array<Row<T>, Count>;
};

// Every chain's paths after a frame, one per step index, in the lanes' rows. Outside a lane's
// paths its rows hold DeadCost.
struct SweepColumn {
  SweepRows::Column<std::uint32_t> cost;  // DeadCost where no path is
  SweepRows::Column<std::int32_t> predictor;
};

// The rows from the lowest to the highest where some chain has a live path.
struct SweepBand {
  std::int32_t lowest;
  std::int32_t highest;
};

// A trace entry of a clamped end, whose parent its code does not tell: marked, the parent kept
// beside the frame's trace. Others hold the code alone, which names the parent too (the index
// the code moves from to this one).
inline constexpr std::uint8_t ClampedTrace = 1 << 4;

// One frame of the sweep.
struct SweepFrameRows {
  const std::int32_t* sample;  // each chain's sample of this frame
  // The paths before the frame; receives those after it, each lane's moved so that its lowest
  // is in row Lowest.
  SweepColumn* from;
  SweepBand band;  // where the live paths of from are
  SweepColumn* to;  // scratch: the frame's paths where it works them out
  // Each lane's base (SweepRows) in from before the frame and in to; receives its base in from
  // after the frame.
  SweepRows::Row<std::int32_t>* base;
  // Scratch: each path's greedy place and step.
  SweepRows::Column<std::int32_t>* greedy;
  SweepRows::Column<std::int32_t>* step;
  // Written: each row's code per chain (in the rows of the frame's base), and the parents of
  // the two clamped ends (index 0, then 88), where the indices are worked out.
  SweepRows::Column<std::uint8_t>* trace;
  std::array<SweepRows::Row<std::uint8_t>, 2>* clampedParent;
  // Per chain, the most a path may cost after this frame (before its costs are rebased) and
  // still be kept: one that costs more can no longer end cheaper than a path known to exist.
  const SweepRows::Row<std::uint32_t>* budget;
  // Written: each chain's cheapest kept cost, which is taken off its costs (DeadCost where no
  // path is kept).
  SweepRows::Row<std::uint32_t>* cheapest;
};

template <KernelPath P>
struct SweepKernels {
  // One frame of every chain: each index's cheapest candidate from the paths of the column
  // before, each having tried the codes within radius (0..3, or MaxRadius: all) of its greedy
  // code, those that cost more than the chain's budget dropped, then every chain's costs taken
  // relative to its cheapest (Rebased). Returns where the live paths of to are.
  static SweepBand Frame(std::int32_t radius, const SweepFrameRows& rows);
};

// The family in the kernel registry's terms (KernelTable).
struct SweepFamily {
  struct Entry {
    SweepBand (*frame)(std::int32_t radius, const SweepFrameRows& rows) = nullptr;
  };
  template <KernelPath P>
  static constexpr Entry On() {
    return {SweepKernels<P>::Frame};
  }
};

}  // namespace adpcm::search
