#include "block_search/IndexSweep.h"

#include <algorithm>
#include <cstddef>

#include "block_search/BlockSearch.h"
#include "block_search/SearchLevels.h"

namespace adpcm::search {

namespace {

using Position = std::size_t;

// A trace entry of a clamped end, whose parent the code does not tell: marked, with the parent
// in bits 8..15. Others hold the code alone.
inline constexpr std::int32_t ClampedTrace = 1 << 16;
inline constexpr std::int32_t CodeMask = CodeCount - 1;

// The magnitudes from this one up move the index up.
inline constexpr std::int32_t FirstUp = 4;
static_assert(IndexTable[FirstUp - 1] == -1 && IndexTable[FirstUp] == 2);

// The best candidate for an index in the general search's order, whatever the order candidates
// come in: cheaper, then the lower predictor, then the lower parent, then the lower place.
struct Candidate {
  std::uint32_t cost = DeadCost;
  std::int32_t predictor = 0;
  std::int32_t parent = 0;
  std::int32_t place = 0;

  bool Before(const Candidate& other) const {
    if (cost != other.cost) return cost < other.cost;
    if (predictor != other.predictor) return predictor < other.predictor;
    if (parent != other.parent) return parent < other.parent;
    return place < other.place;
  }
};

}  // namespace

IndexSweep::IndexSweep(KernelPath path)
    : kernels_(KernelTable<SweepFamily>()[KernelPathIndex(UsableKernelPath(path))]) {
  for (std::int32_t p = 0; p < Width; ++p) {
    const std::int32_t index = std::clamp(p - Pad, 0, MaxStepIndex);
    const bool inside = p >= Pad && p - Pad <= MaxStepIndex;
    step_[static_cast<Position>(p)] = StepTable[static_cast<Position>(index)];
    for (std::int32_t m = 0; m < Magnitudes; ++m) {
      move_[static_cast<Position>(m)][static_cast<Position>(p)] =
          inside ? MoveTable[static_cast<Position>(index)][static_cast<Position>(m)] : 0;
    }
  }
  // The padding is never written: no path is ever there.
  for (Column& column : columns_) column.cost.fill(DeadCost);
}

// Index 0 is also reached from index 0 by the codes that move down, and index 88 from 81..88 by
// codes that would move past it: both are worked out again with their whole set of parents.
// Indices past 88 are only lanes of the last vector, where no path may be.
void IndexSweep::ClampedEnds(std::int32_t sample, std::int32_t radius, const Column& from,
                             SweepBand band, Column& to, Row<std::int32_t>& trace) {
  // Every code, or those within radius of the greedy code (not worked out where every code is
  // tried).
  const bool everyCode = radius >= MaxRadius;
  // Offers the codes of magnitudes lowest..highest from parent, of either sign, within reach of
  // its greedy code: all of them lead to the same index. They share the parent's cost, and
  // their predictors ascend with their places, so only the first of the least error (in the
  // order of the places) can be the cheapest.
  const auto offer = [&](Candidate& best, std::int32_t parent, std::int32_t lowest,
                         std::int32_t highest) {
    const auto s = static_cast<Position>(parent + Pad);
    if (from.cost[s] == DeadCost) return;
    const std::int32_t greedy = everyCode ? 0 : greedy_[s];
    const std::int32_t predictor = from.predictor[s];
    std::int32_t nearestKey = NoKey;
    Candidate nearest{from.cost[s], 0, parent, 0};
    const auto tryPlace = [&](std::int32_t place, std::int32_t magnitude) {
      if (!everyCode && (place < greedy - radius || place > greedy + radius)) return;
      const std::int32_t move =
          MoveTable[static_cast<Position>(parent)][static_cast<Position>(magnitude)];
      const std::int32_t moved = ClampSample(place < 0 ? predictor - move : predictor + move);
      const std::int32_t key = ErrorKey(sample - moved);
      if (key < nearestKey) {
        nearestKey = key;
        nearest.predictor = moved;
        nearest.place = place;
      }
    };
    for (std::int32_t magnitude = highest; magnitude >= lowest; --magnitude) {
      tryPlace(-1 - magnitude, magnitude);
    }
    for (std::int32_t magnitude = lowest; magnitude <= highest; ++magnitude) {
      tryPlace(magnitude, magnitude);
    }
    if (nearestKey == NoKey) return;
    nearest.cost += SquaredError(sample - nearest.predictor);
    if (nearest.Before(best)) best = nearest;
  };
  const auto store = [&](std::int32_t target, const Candidate& best) {
    const auto t = static_cast<Position>(target + Pad);
    to.cost[t] = best.cost;
    to.predictor[t] = best.predictor;
    trace[t] =
        ClampedTrace | best.parent << 8 | static_cast<std::int32_t>(CodeAtPlace(best.place));
  };
  // Where no path is at an index whose codes clamp, the kernel's candidates were all there
  // were (or the end lies outside the worked-out range, and no path reaches it).
  // Magnitudes 0..3 move the index down by 1: clamped from index 0.
  if (band.lowest == 0) {
    Candidate bottom;
    offer(bottom, 0, 0, FirstUp - 1);
    offer(bottom, 1, 0, FirstUp - 1);
    store(0, bottom);
  }
  // Magnitudes 4..7 move it up by 2, 4, 6, 8: from each parent, those that reach 88 or pass it,
  // clamped from index 81 on.
  if (band.highest > MaxStepIndex - IndexTable[7]) {
    Candidate top;
    for (std::int32_t parent = MaxStepIndex - IndexTable[7]; parent <= MaxStepIndex; ++parent) {
      const std::int32_t shortfall = MaxStepIndex - parent;
      offer(top, parent, std::max(FirstUp, FirstUp - 1 + (shortfall + 1) / 2), Magnitudes - 1);
    }
    store(MaxStepIndex, top);
  }
  std::fill(to.cost.begin() + Pad + StepCount, to.cost.begin() + Pad + Lanes, DeadCost);
}

void IndexSweep::Run(const ChainInput& input, std::int32_t start, std::int32_t radius,
                     ChainCodes& codes, batch::ChainState& end) {
  Column& first = columns_[0];
  for (std::int32_t index = 0; index < StepCount; ++index) {
    const auto p = static_cast<Position>(index + Pad);
    first.cost[p] = start == FreeStart || index == start ? 0 : DeadCost;
    first.predictor[p] = input.frame[0];
  }
  // The live paths lie between lowest and highest (after the first frames a band of a few
  // dozen indices that moves with the signal's level): only the whole vectors that hold the
  // indices they reach, lowest - 1 .. highest + 8, are worked out, and the rest marked dead.
  std::int32_t lowest = start == FreeStart ? 0 : start;
  std::int32_t highest = start == FreeStart ? MaxStepIndex : start;
  for (std::int32_t k = 1; k <= SearchedCodes; ++k) {
    const Column& from = columns_[static_cast<Position>((k - 1) & 1)];
    Column& to = columns_[static_cast<Position>(k & 1)];
    const std::int32_t sample = input.frame[static_cast<Position>(k)];
    const SweepRows rows{from.cost.data(),
                         from.predictor.data(),
                         step_.data(),
                         {move_[0].data(), move_[1].data(), move_[2].data(), move_[3].data(),
                          move_[4].data(), move_[5].data(), move_[6].data(), move_[7].data()},
                         greedy_.data(),
                         to.cost.data(),
                         to.predictor.data(),
                         trace_[static_cast<Position>(k - 1)].data(),
                         std::max(0, lowest + IndexTable[0]) / SweepRows::Step * SweepRows::Step,
                         std::min(Lanes, (highest + IndexTable[7] + SweepRows::Step) /
                                             SweepRows::Step * SweepRows::Step)};
    kernels_.frame(radius, sample, rows);
    std::fill(to.cost.begin() + Pad, to.cost.begin() + Pad + rows.first, DeadCost);
    std::fill(to.cost.begin() + Pad + rows.last, to.cost.begin() + Pad + Lanes, DeadCost);
    ClampedEnds(sample, radius, from, {lowest, highest}, to,
                trace_[static_cast<Position>(k - 1)]);
    // The clamped ends lie in the range too: index 0 has parents only where the range starts at
    // 0, and index 88 only where it runs to the end.
    const SweepBand band = kernels_.rebase(to.cost.data(), rows.first, rows.last);
    lowest = band.lowest;
    highest = band.highest;
  }

  const Column& last = columns_[SearchedCodes & 1];
  std::int32_t bestIndex = 0;
  for (std::int32_t index = 1; index < StepCount; ++index) {
    if (last.cost[static_cast<Position>(index + Pad)] <
        last.cost[static_cast<Position>(bestIndex + Pad)]) {
      bestIndex = index;
    }
  }
  const auto bestAt = static_cast<Position>(bestIndex + Pad);
  end = batch::ChainState{last.predictor[bestAt], bestIndex, batch::StepOf(bestIndex)};
  std::int32_t index = bestIndex;
  for (std::int32_t k = SearchedCodes - 1; k >= 0; --k) {
    const std::int32_t entry =
        trace_[static_cast<Position>(k)][static_cast<Position>(index + Pad)];
    const std::int32_t code = entry & CodeMask;
    codes.code[static_cast<Position>(k)] = static_cast<std::uint8_t>(code);
    index = (entry & ClampedTrace) != 0 ? entry >> 8 & 0xFF
                                        : index - IndexTable[static_cast<Position>(code)];
  }
  codes.start = index;
}

}  // namespace adpcm::search
