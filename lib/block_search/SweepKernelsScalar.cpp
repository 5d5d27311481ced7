// The index sweep's kernels on the Scalar path: the shared loops (SweepKernelsDefinition.h) compiled
// for the base instruction set the build targets.
#define ADPCM_SWEEP_TARGET 
#include "block_search/SweepKernelsDefinition.h"

namespace adpcm::search {

template struct SweepKernels<KernelPath::Scalar>;

}  // namespace adpcm::search
