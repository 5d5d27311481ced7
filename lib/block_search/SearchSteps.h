// The arithmetic every search path shares: the places of the codes, the predictor move of each
// code at each step index, the greedy code's place, and the path costs.
//
// Path costs are squared errors summed over a block, kept relative to the cheapest path of the
// column after every frame and capped, so that a cost fits 32 bits and the wide paths compute
// them in as many lanes as the plain one does, to the same values. A path more than CostCap
// behind the cheapest (an RMS error of over 5800 on each of 63 frames) keeps CostCap; such paths
// still differ in their predictors, by which they are ranked.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "block_encoder/ScalarCoder.h"
#include "common/AdpcmFormat.h"

namespace adpcm::search {

inline constexpr std::int32_t Magnitudes = CodeCount / 2;

// The amount a code of each magnitude moves the predictor by, per step index: the decoder's
// step / 8 plus the step, half and quarter step its bits select.
inline constexpr auto MoveTable = [] {
  std::array<std::array<std::int32_t, Magnitudes>, StepCount> table{};
  for (std::size_t index = 0; index < table.size(); ++index) {
    const std::int32_t step = StepTable[index];
    for (std::size_t m = 0; m < Magnitudes; ++m) {
      std::int32_t move = step >> 3;
      if ((m & CodeStepBit) != 0) move += step;
      if ((m & CodeHalfStepBit) != 0) move += step >> 1;
      if ((m & CodeQuarterStepBit) != 0) move += step >> 2;
      table[index][m] = move;
    }
  }
  return table;
}();

// Codes are tried in the order of the predictor moves they decode to: place -8 is the largest
// move down (sign set, magnitude 7), place 7 the largest move up.
inline constexpr std::int32_t LowestPlace = -Magnitudes;
inline constexpr std::int32_t HighestPlace = Magnitudes - 1;

inline std::uint32_t CodeAtPlace(std::int32_t place) {
  return place >= 0 ? static_cast<std::uint32_t>(place)
                    : CodeSignBit | static_cast<std::uint32_t>(-1 - place);
}

inline std::int32_t ClampSample(std::int32_t value) {
  return std::clamp(value, SampleMin, SampleMax);
}

inline std::int32_t NextIndex(std::int32_t index, std::uint32_t code) {
  return std::clamp(index + static_cast<std::int32_t>(IndexTable[code]), 0, MaxStepIndex);
}

// The place of the greedy code of a move by `difference` at `step`: the greedy quantiser's
// choice of sign and magnitude.
inline std::int32_t GreedyPlace(std::int32_t difference, std::int32_t step) {
  std::int32_t left = difference < 0 ? -difference : difference;
  std::int32_t magnitude = 0;
  if (left >= step) {
    magnitude = 4;
    left -= step;
  }
  if (left >= step >> 1) {
    magnitude |= 2;
    left -= step >> 1;
  }
  if (left >= step >> 2) magnitude |= 1;
  return difference < 0 ? -1 - magnitude : magnitude;
}

inline constexpr std::uint32_t CostCap = std::uint32_t{1} << 31;
inline constexpr std::uint32_t ErrorCap = CostCap - 2;
// The cost at a step index that no path reaches; a live path's cost plus one frame's error
// stays below it.
inline constexpr std::uint32_t DeadCost = 0xFFFFFFFF;
static_assert(CostCap + ErrorCap < DeadCost, "a live path's cost never reaches the dead mark");

// What a chain's paths may still cost. A search is handed the cost of a path known before it
// starts (the bound); a path that costs more than that can never end cheaper, so it is dropped
// as soon as it does, and the known path is the answer where no path is left. That leaves every
// path that costs no more exactly as it would be without the bound: only a costlier path is
// dropped, and only a cheaper one could have taken an index or a rank from it. A kept cost is
// never more than the path's own (they are capped), and it is taken relative to the cheapest
// after every frame, so what is left of the bound is what the cheapest has not spent.
//
// Most paths of a free start, and those that hold a step far from the block's, fall to it in a
// few frames, so the search works out a narrow band of indices where it used to work out most.
class Allowance {
 public:
  // The most a kept path may cost: below DeadCost, which is over every budget.
  static constexpr std::uint32_t MaxBudget = DeadCost - 1;

  Allowance() = default;  // none left
  explicit Allowance(std::uint64_t bound) : left_(bound) {}

  // The most a path may cost after this frame, before the frame's cheapest is taken off.
  std::uint32_t Budget() const {
    return left_ < MaxBudget ? static_cast<std::uint32_t>(left_) : MaxBudget;
  }
  // cheapest: what the frame's cheapest kept path cost (DeadCost where none is kept).
  void Spend(std::uint32_t cheapest) { left_ = cheapest == DeadCost ? 0 : left_ - cheapest; }

 private:
  std::uint64_t left_ = 0;
};

// One frame's squared error, capped. |error| <= 65535, so its square fits 32 bits unsigned.
inline std::uint32_t SquaredError(std::int32_t error) {
  const auto size = static_cast<std::uint32_t>(error < 0 ? -error : error);
  return std::min(size * size, ErrorCap);
}

// Candidates from one parent share its cost, so the cheaper of two is the one whose error ranks
// lower by this key, which orders errors as SquaredError does (with its cap) without the
// multiply: |error|, held at the first size whose square is capped.
inline constexpr std::int32_t CappedSize = 46341;
static_assert(std::uint64_t{CappedSize - 1} * (CappedSize - 1) < ErrorCap &&
              std::uint64_t{CappedSize} * CappedSize >= ErrorCap);
inline std::int32_t ErrorKey(std::int32_t error) {
  const std::int32_t size = error < 0 ? -error : error;
  return size < CappedSize ? size : CappedSize;
}
// Above every key: no candidate.
inline constexpr std::int32_t NoKey = CappedSize + 1;

// A cost after the column's cheapest has been taken off every path.
inline std::uint32_t Rebased(std::uint32_t cost, std::uint32_t cheapest) {
  return std::min(cost - cheapest, CostCap);
}

// Frames 1..63 are searched; the 64th code codes the silent 65th sample greedily afterwards.
inline constexpr std::int32_t SearchedCodes = batch::CodesPerBlock - 1;

// One channel's frames 0..63 of one block, read once into a flat array.
struct ChainInput {
  std::array<std::int32_t, batch::CodesPerBlock> frame{};
};

// The codes of one chain, 64 of them, and the start index they were coded from.
struct ChainCodes {
  std::int32_t start = 0;
  std::array<std::uint8_t, batch::CodesPerBlock> code{};
};

}  // namespace adpcm::search
