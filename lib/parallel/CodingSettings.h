// How one file is coded: on which kernel path, on how many threads, and at which quality level. The programs read their
// settings from the environment once, at start-up, and the library from its options; both hand
// them down to the file coders, which read nothing else.
#pragma once

#include <cstdint>

#include "common/KernelPath.h"

namespace adpcm {

// At most this many threads code one file: beyond four, the baton hand-over and the shared
// file descriptor cost more than another thread gains.
inline constexpr unsigned MaxCodingWorkers = 4;

struct CodingSettings {
  KernelPath kernel = KernelPath::Scalar;  // a path this processor runs (UsableKernelPath)
  unsigned workers = 0;  // 1..MaxCodingWorkers, or 0: one per usable processor, at most the most
  std::int32_t quality = 0;  // 0: the greedy encoder; 1..9: the search encoder's level
};

// The threads a file is coded on for settings.workers: the number itself, or for 0 one per
// processor this process may use, at most MaxCodingWorkers.
unsigned CodingWorkerCount(unsigned asked);

}  // namespace adpcm
