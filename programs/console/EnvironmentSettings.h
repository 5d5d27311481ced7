// The programs' settings from their environment: ADPCM_KERNEL names a narrower kernel path than
// the processor offers (scalar, avx2, avx512), which benchmarks use to time each path of the same
// binary, and ADPCM_WORKERS a number of threads from 1 to MaxCodingWorkers (tests use it to run
// the threaded paths on any machine, and runs started side by side to keep to one thread each).
// Every choice writes the same bytes, so they change speed only.
//
// The program entry reads the two variables once, at start-up, and hands the settings to every
// file through the frame; nothing below it looks at the environment.
#pragma once

#include "parallel/CodingSettings.h"

namespace adpcm {

// The settings for the two variables' values (nullptr when a variable is not set). A kernel name
// that is unknown is ignored (the widest path the processor has); a path the processor lacks
// gives the widest one it has below it, so the choice never faults. A worker count that is not
// one digit from 1 to MaxCodingWorkers is ignored (one thread per processor this process may use,
// at most MaxCodingWorkers).
CodingSettings SettingsFromEnvironment(const char* kernelName, const char* workerCount);

}  // namespace adpcm
