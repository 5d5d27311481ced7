// Which kernel path the programs run: the widest the processor supports, unless ADPCM_KERNEL
// names a narrower one (scalar, avx2, avx512), which benchmarks use to time each path of the
// same binary. Every path writes the same bytes, so the choice changes speed only.
#pragma once

#include "common/KernelPath.h"

// Decided once, on the first call. A name that is unknown is ignored; a path the processor lacks
// gives the widest one it has below it, so the choice never faults.
KernelPath ChosenKernelPath();
