// The search of the levels that keep one path per step index, worked out for a whole column of
// step indices at once.
//
// With one path per index, the path that reaches index j after a frame is the cheapest of a
// fixed set of candidates: the codes of magnitude 7, 6, 5 and 4 from the paths at j - 8, j - 6,
// j - 4 and j - 2, and the codes of magnitude 0..3 from the path at j + 1 (the two ends, where
// the index is clamped, take a few more). So a frame is one pass over j with loads at fixed
// offsets and no scatter, which the kernels (SweepKernels.h) run as vector code for many
// indices at once, instead of the general search's walk of every path with a list per index.
//
// It finds exactly the paths the general search finds at depth 1, to the same bytes: of two
// candidates for an index the cheaper stays, then the one with the lower predictor, then the one
// from the lower parent index, then the lower code place, which is the general search's order.
#pragma once

#include <array>
#include <cstdint>

#include "block_search/SearchSteps.h"
#include "block_search/SweepKernels.h"
#include "common/KernelPath.h"

namespace adpcm::search {

class IndexSweep {
 public:
  // path: the kernel path to run, one this processor has (UsableKernelPath).
  explicit IndexSweep(KernelPath path);

  // Searches frames 1..63 of input from start (FreeStart or 0..88), every path trying the codes
  // within radius places of its greedy code (0..3, or MaxRadius: all 16). Writes the best path's
  // start index and 63 codes, and the state its last code left the chain in.
  void Run(const ChainInput& input, std::int32_t start, std::int32_t radius, ChainCodes& codes,
           batch::ChainState& end);

 private:
  static constexpr std::int32_t Pad = SweepRows::Pad;
  static constexpr std::int32_t Lanes = SweepRows::Lanes;
  static constexpr std::int32_t Width = SweepRows::Width;
  template <typename T>
  using Row = std::array<T, Width>;

  struct Column {
    Row<std::uint32_t> cost;  // DeadCost where no path is
    Row<std::int32_t> predictor;
  };
  // band: where the live paths of from are.
  void ClampedEnds(std::int32_t sample, std::int32_t radius, const Column& from, SweepBand band,
                   Column& to, Row<std::int32_t>& trace);

  SweepFamily::Entry kernels_;
  // Constant per index: the step, and the move of each magnitude.
  Row<std::int32_t> step_{};
  std::array<Row<std::int32_t>, Magnitudes> move_{};
  // Per frame: each path's greedy place (below MaxRadius), and each index's trace entry.
  Row<std::int32_t> greedy_{};
  std::array<Column, 2> columns_{};
  std::array<Row<std::int32_t>, SearchedCodes> trace_{};
};

}  // namespace adpcm::search
