// The lane layout of a speculative pass: owned ranges must cover a chunk exactly once, and no
// lane may read outside it, whatever the chunk length, lane count and pre-roll.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "block_encoder/LanePlan.h"

namespace adpcm {

namespace {

using adpcm::batch::LanePlan;
using adpcm::batch::MakeLanePlan;

void ExpectValidPlan(std::uint32_t blockCount, std::uint32_t laneCount, std::uint32_t preroll,
                     std::uint32_t minOwn) {
  SCOPED_TRACE(testing::Message() << "blocks " << blockCount << " lanes " << laneCount
                                  << " preroll " << preroll << " minOwn " << minOwn);
  const LanePlan plan = MakeLanePlan(blockCount, laneCount, preroll, minOwn);
  ASSERT_GE(plan.activeLanes, 1u);
  ASSERT_LE(plan.activeLanes, laneCount);
  std::vector<int> owners(blockCount, 0);
  for (std::uint32_t lane = 0; lane < laneCount; ++lane) {
    for (std::uint32_t step = 0; step < plan.steps; ++step) {
      ASSERT_LT(plan.ReadBlock(lane, step), blockCount);
      if (plan.Owns(lane, step)) {
        ASSERT_LT(lane, plan.activeLanes);
        ++owners[plan.ReadStart(lane) + step];
        // What a lane owns it must have reached after its whole pre-roll.
        if (lane > 0) {
          ASSERT_GE(step, preroll);
        }
      }
    }
  }
  for (std::uint32_t b = 0; b < blockCount; ++b) ASSERT_EQ(owners[b], 1) << "block " << b;
  // Every active lane owns something, and the fix-up may walk the lanes in order.
  for (std::uint32_t lane = 0; lane < plan.activeLanes; ++lane) {
    ASSERT_LT(plan.OwnBegin(lane), plan.OwnEnd(lane));
    if (lane > 0) {
      ASSERT_EQ(plan.OwnBegin(lane), plan.OwnEnd(lane - 1));
    }
  }
  ASSERT_EQ(plan.OwnEnd(plan.activeLanes - 1), blockCount);
}

TEST(LanePlanTest, OwnedRangesCoverEveryChunkOnce) {
  for (const std::uint32_t lanes : {1u, 2u, 4u, 32u, 64u}) {
    for (const std::uint32_t preroll : {0u, 1u, 2u, 5u}) {
      for (std::uint32_t blocks = 1; blocks <= 300; ++blocks) {
        ExpectValidPlan(blocks, lanes, preroll, preroll + 1);
        ExpectValidPlan(blocks, lanes, preroll, 4 * preroll + 8);
      }
      for (const std::uint32_t blocks : {1023u, 4095u, 4096u}) {
        ExpectValidPlan(blocks, lanes, preroll, 4 * preroll + 8);
      }
    }
  }
}

TEST(LanePlanTest, LongChunksUseEveryLaneWithEvenSegments) {
  const LanePlan plan = MakeLanePlan(4096, 64, 2, 8);
  EXPECT_EQ(plan.activeLanes, 64u);
  // 64 lanes owning T, T - 2, ... blocks: T - 2 = ceil(4094 / 64) = 64.
  EXPECT_EQ(plan.steps, 66u);
}

TEST(LanePlanTest, ShortChunksUseOneLaneFromTheTrueIndex) {
  for (const std::uint32_t blocks : {1u, 2u, 15u}) {
    const LanePlan plan = MakeLanePlan(blocks, 64, 2, 16);
    EXPECT_EQ(plan.activeLanes, 1u);
    EXPECT_EQ(plan.steps, blocks);
  }
}

}  // namespace

}  // namespace adpcm
