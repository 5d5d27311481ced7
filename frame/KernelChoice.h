// Which kernel path the programs run: the widest the processor supports, unless ADPCM_KERNEL
// names a narrower one (scalar, avx2, avx512), which benchmarks use to time each path of the
// same binary. Every path writes the same bytes, so the choice changes speed only.
#pragma once

#include "common/KernelPath.h"

// Decided once, on the first call. A name that is unknown is ignored; a path the processor lacks
// gives the widest one it has below it, so the choice never faults.
KernelPath ChosenKernelPath();

// How many threads code one file: one per processor this process may use, at most
// MaxCodingWorkers, unless ADPCM_WORKERS asks for a number from 1 to MaxCodingWorkers (tests
// use it to run the threaded paths on any machine, and runs started side by side to keep to one
// thread each). Decided once, on the first call; a value that is not such a number is ignored.
// Every count writes the same bytes.
inline constexpr unsigned MaxCodingWorkers = 4;
unsigned ChosenWorkerCount();
