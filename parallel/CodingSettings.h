// How one file is coded: on which kernel path and on how many threads. The programs read their
// settings from the environment once, at start-up, and the library from its options; both hand
// them down to the file coders, which read nothing else.
#pragma once

#include "common/KernelPath.h"

// At most this many threads code one file: beyond four, the baton hand-over and the shared
// file descriptor cost more than another thread gains.
inline constexpr unsigned MaxCodingWorkers = 4;

struct CodingSettings {
  KernelPath kernel = KernelPath::Scalar;  // a path this processor runs (SupportedKernelAtOrBelow)
  unsigned workers = 0;  // 1..MaxCodingWorkers, or 0: one per usable processor, at most the most
};

// The one home of the step-down rule: a path the processor lacks gives the widest one it has
// below it, so a forced path never faults. Inline, so the library's block calls take it without
// anything of the platform.
inline KernelPath SupportedKernelAtOrBelow(KernelPath asked) {
  KernelPath path = asked;
  while (!KernelPathSupported(path)) path = static_cast<KernelPath>(static_cast<int>(path) - 1);
  return path;
}

// The threads a file is coded on for settings.workers: the number itself, or for 0 one per
// processor this process may use, at most MaxCodingWorkers.
unsigned CodingWorkerCount(unsigned asked);
