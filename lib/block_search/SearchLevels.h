// What each quality level of the search encoder does. Level 0 is the greedy encoder and never
// reaches the search; levels 1..9 search each channel of each block on its own, from a start
// step index of their choosing (the first block of a stream excepted), for the codes whose
// decoded samples lie closest to the input in squared error.
//
// A level is three numbers:
//  - how many start indices the beam runs from: every one of the 89 indices is first coded
//    greedily and ranked by its error, and the beam runs from the best few. Runs from several
//    starts keep paths that pay early for a large step, which a single beam prunes by their early
//    cost (hard-clipped full-scale material needs them);
//  - the beam's width: the survivors kept after each sample, distinct in (predictor, step index);
//  - the code radius: how many codes on each side of the greedy one each survivor tries, in the
//    order of the levels they decode to. 7 tries all 16 codes.
// Each level searches at least what the level below it does, so on ordinary audio each is at
// least as clean; every level keeps the greedy coding of its best start when the beam finds
// nothing better, so no block is ever coded worse than the greedy coding from that start.
#pragma once

#include <array>
#include <cstdint>

namespace adpcm::search {

struct LevelPlan {
  std::int32_t starts;  // 0: the best greedy start alone, no beam
  std::int32_t width;
  std::int32_t radius;
};

inline constexpr std::int32_t MaxLevel = 9;
inline constexpr std::int32_t MaxWidth = 64;
inline constexpr std::int32_t MaxRadius = 7;

inline constexpr std::array<LevelPlan, MaxLevel + 1> LevelPlans = {{
    {0, 0, 0},    // 0: the greedy encoder, not searched
    {0, 0, 0},    // 1: the best start, coded greedily
    {1, 2, 1},    // 2
    {1, 4, 1},    // 3
    {1, 8, 1},    // 4
    {2, 8, 1},    // 5
    {2, 16, 1},   // 6
    {4, 16, 2},   // 7
    {4, 32, 2},   // 8
    {8, 64, 2},   // 9
}};

static_assert([] {
  for (std::size_t level = 1; level < LevelPlans.size(); ++level) {
    const LevelPlan& plan = LevelPlans[level];
    const LevelPlan& below = LevelPlans[level - 1];
    if (plan.width > MaxWidth || plan.radius > MaxRadius) return false;
    if (plan.starts < below.starts || plan.width < below.width || plan.radius < below.radius) {
      return false;
    }
  }
  return true;
}(), "every level searches at least what the level below it does, within the search's limits");

}  // namespace adpcm::search
