// An encoder kernel file's side of the family (LanePlan.h): the entry points of path P call the
// file's LanePath<P>. Included only by kernel files, each of which ends with
//   template struct LaneKernels<KernelPath::ItsPath>;
// so that the entry points of a path exist where its kernel file is built, and nowhere else.
#pragma once

#include "block_encoder/LanePlan.h"

namespace adpcm {

namespace batch {

template <KernelPath P>
std::uint32_t LaneKernels<P>::LaneCount(std::int32_t channels) {
  return LanePath<P>::LaneCount(channels);
}

template <KernelPath P>
void LaneKernels<P>::Speculate(const SpeculationJob& job) {
  LanePath<P>::Speculate(job);
}

}  // namespace batch

}  // namespace adpcm
