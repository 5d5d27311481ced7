#include "block_search/IndexSweep.h"

#include <algorithm>
#include <cstddef>

#include "block_search/BlockSearch.h"

namespace adpcm::search {

namespace {

using Position = std::size_t;

inline constexpr std::uint8_t CodeMask = CodeCount - 1;

// The row of index in a lane of base.
std::int32_t RowOf(std::int32_t index, std::int32_t base) {
  return SweepRows::Lowest + index - base;
}
Position At(std::int32_t row) { return static_cast<Position>(row); }

}  // namespace

IndexSweep::IndexSweep(KernelPath path)
    : kernels_(KernelTable<SweepFamily>()[KernelPathIndex(UsableKernelPath(path))]) {
  // The rows under Lowest are never written: no path is ever there.
  for (auto& row : paths_.cost) row.fill(DeadCost);
}

void IndexSweep::Run(const Chain* chains, std::int32_t count, std::int32_t radius) {
  const auto used = static_cast<Position>(count);
  // Each lane's paths from its start, or from every index (its base then 0); the lanes past the
  // chains have none.
  SweepColumn& first = paths_;
  for (auto& row : first.cost) row.fill(DeadCost);
  base_.fill(0);
  SweepBand band{SweepRows::Lowest, SweepRows::Lowest - 1};
  for (Position c = 0; c < used; ++c) {
    const std::int32_t start = chains[c].start;
    base_[c] = start == FreeStart ? 0 : start;
    const std::int32_t lowest = start == FreeStart ? 0 : start;
    const std::int32_t highest = start == FreeStart ? MaxStepIndex : start;
    for (std::int32_t index = lowest; index <= highest; ++index) {
      const Position row = At(RowOf(index, base_[c]));
      first.cost[row][c] = 0;
      first.predictor[row][c] = chains[c].input->frame[0];
    }
    band.highest = std::max(band.highest, RowOf(highest, base_[c]));
  }
  std::array<std::int32_t, SweepRows::Chains> sample{};
  std::array<Allowance, SweepRows::Chains> allowance{};  // none for the lanes past the chains
  for (Position c = 0; c < used; ++c) allowance[c] = Allowance(chains[c].bound);
  SweepRows::Row<std::uint32_t> budget;
  SweepRows::Row<std::uint32_t> cheapest;
  for (std::int32_t k = 1; k <= SearchedCodes; ++k) {
    const auto frame = static_cast<Position>(k - 1);
    for (Position c = 0; c < used; ++c) {
      sample[c] = chains[c].input->frame[static_cast<Position>(k)];
    }
    for (Position c = 0; c < budget.size(); ++c) budget[c] = allowance[c].Budget();
    traceBase_[frame] = base_;
    const SweepFrameRows rows{sample.data(),
                             &paths_,
                             band,
                             &work_,
                             &base_,
                             &greedy_,
                             &step_,
                             &trace_[frame],
                             &clampedParent_[frame],
                             &budget,
                             &cheapest};
    band = kernels_.frame(radius, rows);
    for (Position c = 0; c < used; ++c) allowance[c].Spend(cheapest[c]);
  }

  // Each chain's cheapest path at the end (the lowest index on a tie: a lane's rows ascend with
  // its indices), then every chain traced back a frame at a time together, so that the chains'
  // steps back overlap.
  const SweepColumn& last = paths_;
  SweepRows::Row<std::uint32_t> bestCost;
  SweepRows::Row<std::int32_t> bestRow;
  bestCost.fill(DeadCost);
  bestRow.fill(SweepRows::Lowest);
  for (std::int32_t row = band.lowest; row <= band.highest; ++row) {  // a row of lanes at a time
    const auto& cost = last.cost[At(row)];
    for (Position c = 0; c < bestCost.size(); ++c) {
      const bool cheaper = cost[c] < bestCost[c];
      bestCost[c] = cheaper ? cost[c] : bestCost[c];
      bestRow[c] = cheaper ? row : bestRow[c];
    }
  }
  std::array<std::int32_t, SweepRows::Chains> index{};
  std::array<bool, SweepRows::Chains> found{};
  for (Position c = 0; c < used; ++c) {
    found[c] = bestCost[c] != DeadCost;
    if (!found[c]) continue;
    const std::int32_t bestIndex = bestRow[c] - SweepRows::Lowest + base_[c];
    *chains[c].end = batch::ChainState{last.predictor[At(bestRow[c])][c], bestIndex,
                                       batch::StepOf(bestIndex)};
    index[c] = bestIndex;
  }
  for (std::int32_t k = SearchedCodes - 1; k >= 0; --k) {
    const auto frame = static_cast<Position>(k);
    for (Position c = 0; c < used; ++c) {
      if (!found[c]) continue;
      const std::uint8_t entry = trace_[frame][At(RowOf(index[c], traceBase_[frame][c]))][c];
      const std::uint8_t code = entry & CodeMask;
      chains[c].codes->code[frame] = code;
      index[c] = (entry & ClampedTrace) != 0
                     ? clampedParent_[frame][index[c] == 0 ? 0 : 1][c]
                     : index[c] - IndexTable[code];
    }
  }
  for (Position c = 0; c < used; ++c) {
    if (found[c]) chains[c].codes->start = index[c];
  }
}

}  // namespace adpcm::search
