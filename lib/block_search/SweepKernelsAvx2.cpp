// The index sweep's kernels on the Avx2 path: the shared loops (SweepKernelsDefinition.h) compiled
// with AVX2, eight 32-bit lanes a vector. Built on x86-64 only.
#define ADPCM_SWEEP_TARGET __attribute__((target("avx2")))
#include "block_search/SweepKernelsDefinition.h"

namespace adpcm::search {

template struct SweepKernels<KernelPath::Avx2>;

}  // namespace adpcm::search
