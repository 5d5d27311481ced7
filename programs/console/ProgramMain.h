// The entry of every program: start-up, the frame, and the one place where the program ends.
#pragma once

#include "console/ConsoleFrame.h"

namespace adpcm {

// Runs start-up (the system layer, then the text table, then the coding settings from the
// environment: EnvironmentSettings.h), the console frame with config, and the end steps; returns the exit code: 0 for every normal end, 1 after FailureReport.
int RunProgram(int argc, char** argv, const FrameConfig& config);

}  // namespace adpcm
