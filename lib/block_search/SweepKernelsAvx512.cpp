// The index sweep's kernels on the Avx512 path: the shared loops (SweepKernelsDefinition.h) compiled
// with AVX-512, sixteen 32-bit lanes a vector. Built on x86-64 only.
#define ADPCM_SWEEP_TARGET __attribute__((target("avx512f,avx512bw,avx512vl")))
#include "block_search/SweepKernelsDefinition.h"

namespace adpcm::search {

template struct SweepKernels<KernelPath::Avx512>;

}  // namespace adpcm::search
