// What each quality level of the search encoder does. Level 0 is the greedy encoder and never
// reaches the search; levels 1..9 search each channel of each block on its own, from a start
// step index of their choosing (the first block of a stream excepted), for the codes whose
// decoded samples lie closest to the input in squared error.
//
// A level is two numbers: how many paths survive at each step index after each frame (the
// depth), and how many codes on each side of the greedy one each path tries, in the order of the
// predictor moves they decode to (the radius; 7 tries all 16 codes). Each level searches at
// least what the level below it does, so on ordinary audio each is at least as clean.
#pragma once

#include <array>
#include <cstdint>

namespace adpcm::search {

struct LevelPlan {
  std::int32_t depth;
  std::int32_t radius;
};

inline constexpr std::int32_t MaxLevel = 9;
inline constexpr std::int32_t MaxDepth = 8;
inline constexpr std::int32_t MaxRadius = 7;

inline constexpr std::array<LevelPlan, MaxLevel + 1> LevelPlans = {{
    {0, 0},  // 0: the greedy encoder, not searched
    {1, 0},  // 1: the greedy code from every start, the cheapest path per index kept
    {1, 1},  // 2
    {1, 2},  // 3
    {1, 3},  // 4
    {1, 7},  // 5: every code
    {2, 7},  // 6
    {3, 7},  // 7
    {4, 7},  // 8
    {8, 7},  // 9
}};

static_assert([] {
  for (std::size_t level = 1; level < LevelPlans.size(); ++level) {
    const LevelPlan& plan = LevelPlans[level];
    if (plan.depth < 1 || plan.depth > MaxDepth || plan.radius > MaxRadius) return false;
    // One path per index is searched by the index sweep, which tries a radius of up to 3 or
    // every code.
    if (plan.depth == 1 && plan.radius > 3 && plan.radius != MaxRadius) return false;
    const LevelPlan& below = LevelPlans[level - 1];
    if (level >= 2 && (plan.depth < below.depth || plan.radius < below.radius)) return false;
  }
  return true;
}(), "every searched level keeps at least one path per index, within the search's limits");

}  // namespace adpcm::search
