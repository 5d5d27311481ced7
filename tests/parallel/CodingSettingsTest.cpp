// The settings a file is coded with, and the work areas its threads share out: the worker count a
// 0 asks for, the step-down of a kernel path the processor lacks, and areas that are each a
// thread's own and as large as asked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "parallel/CodingSettings.h"
#include "parallel/WorkerAreas.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

// The processors this process may run on, asked of the system here rather than of the platform
// layer under test.
unsigned AffinityCount() { return ProcessorsAllowedToThisProcess(); }

TEST(CodingWorkerCount, ZeroIsOnePerUsableProcessorAtMostFour) {
  const unsigned usable = AffinityCount();
  EXPECT_EQ(CodingWorkerCount(0), usable < 4 ? usable : 4u);
}

TEST(CodingWorkerCount, AGivenCountIsKeptUpToFour) {
  for (unsigned asked = 1; asked <= 4; ++asked) EXPECT_EQ(CodingWorkerCount(asked), asked);
  EXPECT_EQ(CodingWorkerCount(9), 4u);
}

// A path steps down only as far as the processor needs: to itself when it has the path, and
// never below scalar.
TEST(UsableKernelPath, StepsDownToTheWidestPathThere) {
  EXPECT_EQ(UsableKernelPath(KernelPath::Scalar), KernelPath::Scalar);
  for (const KernelPath asked : AllKernelPaths) {
    const KernelPath got = UsableKernelPath(asked);
    EXPECT_TRUE(KernelPathSupported(got));
    EXPECT_LE(static_cast<int>(got), static_cast<int>(asked));
    if (KernelPathSupported(asked)) {
      EXPECT_EQ(got, asked);
    }
    // Nothing on the step-down chain between the path asked for and the one got is supported.
    for (KernelPath between = asked; between != got; between = NarrowerKernelPath(between)) {
      EXPECT_FALSE(KernelPathSupported(between)) << KernelPathName(between);
    }
  }
}

TEST(WorkerAreas, BatchesShareOutThePool) {
  EXPECT_EQ(BatchPiecesFor(1), 4096u);
  EXPECT_EQ(BatchPiecesFor(2), 2048u);
  EXPECT_EQ(BatchPiecesFor(4), 1024u);
}

// Each thread fills its whole input area (lead pieces included) and output area with its own
// mark; afterwards every area still holds only its owner's mark, so no two overlap, and each is
// as long as asked (an area too short would run into the next or past the end, which the
// sanitizer builds report).
TEST(WorkerAreas, EachThreadHasAnAreaOfItsOwn) {
  constexpr unsigned Threads = 3;
  constexpr std::size_t Pieces = 5;
  constexpr std::size_t Lead = 3;
  constexpr std::size_t InPerPiece = 128;
  constexpr std::size_t OutPerPiece = 36;
  WorkerAreas<std::int16_t, std::uint8_t> areas(Threads, Pieces, Lead, InPerPiece, OutPerPiece);
  for (unsigned w = 0; w < Threads; ++w) {
    areas.Prefault(w, Pieces);
    for (std::size_t i = 0; i < (Lead + Pieces) * InPerPiece; ++i) {
      areas.Input(w)[i] = static_cast<std::int16_t>(w + 1);
    }
    for (std::size_t i = 0; i < Pieces * OutPerPiece; ++i) {
      areas.Output(w)[i] = static_cast<std::uint8_t>(w + 1);
    }
  }
  for (unsigned w = 0; w < Threads; ++w) {
    for (std::size_t i = 0; i < (Lead + Pieces) * InPerPiece; ++i) {
      ASSERT_EQ(areas.Input(w)[i], static_cast<std::int16_t>(w + 1)) << w << " " << i;
    }
    for (std::size_t i = 0; i < Pieces * OutPerPiece; ++i) {
      ASSERT_EQ(areas.Output(w)[i], static_cast<std::uint8_t>(w + 1)) << w << " " << i;
    }
  }
}

}  // namespace

}  // namespace adpcm
