// The outputs this run has released, for OutputWrittenThisRun (FileStream.h). A program's record:
// it is kept only from TrackOutputsOfThisRun on, which a program's start-up calls, so a library
// caller that converts files for a long time, on any number of threads, collects nothing.
// Inside the platform only.
#pragma once

#include <string>

namespace adpcm {

// Records the file that name now is; does nothing unless outputs are tracked.
void RememberWrittenOutput(const std::string& name);

}  // namespace adpcm
