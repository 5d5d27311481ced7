// The programs' settings from their environment: ADPCM_KERNEL names a narrower kernel path than
// the processor offers (scalar, avx2, avx512, neon), which benchmarks use to time each path of the
// same binary, and ADPCM_WORKERS a number of threads from 1 to ADPCM_BLOCK_MAX_WORKERS (tests use
// it to run the threaded paths on any machine, and runs started side by side to keep to one
// thread each). Every choice writes the same bytes, so they change speed only.
//
// The program entry reads the two variables once, at start-up, and hands the options to every
// file through the frame; nothing below it looks at the environment. The settings are the
// library's public options: the library steps a path the processor lacks down to the widest it
// has, and makes the default worker count one thread per usable processor, at most
// ADPCM_BLOCK_MAX_WORKERS, so the programs decide nothing of their own about either.
#pragma once

#include "adpcm_block.h"

namespace adpcm {

// The options for the two variables' values (nullptr when a variable is not set). A kernel name
// that is unknown is ignored (ADPCM_BLOCK_KERNEL_AUTO, the widest path the processor has); a
// known one gives its ADPCM_BLOCK_KERNEL_ value, which the library steps down to what the
// processor has, so the choice never faults. A worker count that is not one digit from 1 to
// ADPCM_BLOCK_MAX_WORKERS is ignored (0, one thread per processor this process may use).
adpcm_block_options SettingsFromEnvironment(const char* kernelName, const char* workerCount);

}  // namespace adpcm
