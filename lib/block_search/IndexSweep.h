// The search of the levels that keep one path per step index, worked out for a whole column of
// step indices and for many chains at once: each lane of a vector is its own chain (a channel of
// a block), and a frame is one pass over the rows of step indices (SweepKernels.h). A vector is
// then always full, and the few steps of a frame that depend on one another (the candidates,
// each chain's cheapest path, where the paths are) are taken once for all the chains.
//
// It finds exactly the paths the general search finds at depth 1, to the same bytes, whatever
// the chains beside one another: of two candidates for an index the cheaper stays, then the one
// with the lower predictor, then the one from the lower parent index, then the lower code place,
// which is the general search's order.
#pragma once

#include <array>
#include <cstdint>

#include "block_search/SearchSteps.h"
#include "block_search/SweepKernels.h"
#include "common/KernelPath.h"

namespace adpcm::search {

class IndexSweep {
 public:
  static constexpr std::int32_t MaxChains = SweepRows::Chains;

  // path: the kernel path to run, one this processor has (UsableKernelPath).
  explicit IndexSweep(KernelPath path);

  // One chain to search: frames 1..63 of input from start (FreeStart or 0..88), dropping the
  // paths that cost more than bound (Allowance). Receives the best path's start index and 63
  // codes, and the state its last code left the chain in; both are left as they were where
  // every path cost more.
  struct Chain {
    const ChainInput* input;
    std::int32_t start;
    std::uint64_t bound;
    ChainCodes* codes;
    batch::ChainState* end;
  };

  // Searches count (1..MaxChains) chains, every path trying the codes within radius places of
  // its greedy code (0..3, or MaxRadius: all 16).
  void Run(const Chain* chains, std::int32_t count, std::int32_t radius);

 private:
  SweepFamily::Entry kernels_;
  SweepColumn paths_{};  // the paths after each frame
  SweepColumn work_{};   // a frame's paths where it works them out
  SweepRows::Row<std::int32_t> base_{};
  SweepRows::Column<std::int32_t> greedy_{};
  SweepRows::Column<std::int32_t> step_{};
  // Left unwritten until a frame writes them: a path is traced back only through entries its
  // frames wrote, and a call of a few blocks need not clear 100 KiB first. Each frame's trace is
  // in the rows of the lanes' bases in that frame, which are kept beside it.
  std::array<SweepRows::Column<std::uint8_t>, SearchedCodes> trace_;
  std::array<SweepRows::Row<std::int32_t>, SearchedCodes> traceBase_;
  std::array<std::array<SweepRows::Row<std::uint8_t>, 2>, SearchedCodes> clampedParent_;
};

}  // namespace adpcm::search
