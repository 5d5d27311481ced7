#include "block_search/IndexSweep.h"

#include <algorithm>
#include <cstddef>

#include "block_search/BlockSearch.h"

namespace adpcm::search {

namespace {

using Position = std::size_t;

inline constexpr std::uint8_t CodeMask = CodeCount - 1;

Position RowOf(std::int32_t index) { return static_cast<Position>(index + SweepRows::Below); }

}  // namespace

IndexSweep::IndexSweep(KernelPath path)
    : kernels_(KernelTable<SweepFamily>()[KernelPathIndex(UsableKernelPath(path))]) {
  // The rows outside the step table are never written: no path is ever there.
  for (SweepColumn& column : columns_) {
    for (auto& row : column.cost) row.fill(DeadCost);
  }
}

void IndexSweep::Run(const Chain* chains, std::int32_t count, std::int32_t radius) {
  const auto used = static_cast<Position>(count);
  SweepColumn& first = columns_[0];
  SweepBand band{StepCount, -1};
  for (std::int32_t index = 0; index < StepCount; ++index) {
    auto& cost = first.cost[RowOf(index)];
    auto& predictor = first.predictor[RowOf(index)];
    cost.fill(DeadCost);
    for (Position c = 0; c < used; ++c) {
      const std::int32_t start = chains[c].start;
      if (start != FreeStart && index != start) continue;
      cost[c] = 0;
      predictor[c] = chains[c].input->frame[0];
      band.lowest = std::min(band.lowest, index);
      band.highest = std::max(band.highest, index);
    }
  }
  std::array<std::int32_t, SweepRows::Chains> sample{};
  std::array<Allowance, SweepRows::Chains> allowance{};  // none for the lanes past the chains
  for (Position c = 0; c < used; ++c) allowance[c] = Allowance(chains[c].bound);
  SweepRows::Row<std::uint32_t> budget;
  SweepRows::Row<std::uint32_t> cheapest;
  for (std::int32_t k = 1; k <= SearchedCodes; ++k) {
    for (Position c = 0; c < used; ++c) {
      sample[c] = chains[c].input->frame[static_cast<Position>(k)];
    }
    for (Position c = 0; c < budget.size(); ++c) budget[c] = allowance[c].Budget();
    const SweepFrameRows rows{sample.data(),
                             &columns_[static_cast<Position>((k - 1) & 1)],
                             band,
                             &columns_[static_cast<Position>(k & 1)],
                             &greedy_,
                             &trace_[static_cast<Position>(k - 1)],
                             &clampedParent_[static_cast<Position>(k - 1)],
                             &budget,
                             &cheapest};
    band = kernels_.frame(radius, rows);
    for (Position c = 0; c < used; ++c) allowance[c].Spend(cheapest[c]);
  }

  // Each chain's cheapest path at the end (the lowest index on a tie), then every chain traced
  // back a frame at a time together, so that the chains' steps back overlap.
  const SweepColumn& last = columns_[SearchedCodes & 1];
  std::array<std::int32_t, SweepRows::Chains> index{};
  std::array<bool, SweepRows::Chains> found{};
  for (Position c = 0; c < used; ++c) {
    std::int32_t bestIndex = 0;
    for (std::int32_t i = 1; i < StepCount; ++i) {
      if (last.cost[RowOf(i)][c] < last.cost[RowOf(bestIndex)][c]) bestIndex = i;
    }
    found[c] = last.cost[RowOf(bestIndex)][c] != DeadCost;
    if (!found[c]) continue;
    *chains[c].end = batch::ChainState{last.predictor[RowOf(bestIndex)][c], bestIndex,
                                       batch::StepOf(bestIndex)};
    index[c] = bestIndex;
  }
  for (std::int32_t k = SearchedCodes - 1; k >= 0; --k) {
    const auto frame = static_cast<Position>(k);
    for (Position c = 0; c < used; ++c) {
      if (!found[c]) continue;
      const std::uint8_t entry = trace_[frame][static_cast<Position>(index[c])][c];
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
