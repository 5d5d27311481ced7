// The index sweep's kernels on the Neon path: the shared loops (SweepKernelsDefinition.h) compiled
// for AArch64, whose base instruction set is NEON: four 32-bit lanes a vector.
#define ADPCM_SWEEP_TARGET 
#include "block_search/SweepKernelsDefinition.h"

namespace adpcm::search {

template struct SweepKernels<KernelPath::Neon>;

}  // namespace adpcm::search
