// The outputs this run has written, so that a second match that maps to the same output name (a.wav
// and a.WAV) is skipped instead of replacing an output of this very run. A program's record, kept
// here beside the programs rather than in the library: the library converts files for callers
// that may run for a long time on any number of threads, and keeps no record of what they wrote.
// It is kept only from TrackOutputsOfThisRun on, which a program's start-up calls.
#pragma once

#include <string>

namespace adpcm::inline programs {

// Start-up step of a program: from now on RememberWrittenOutput records, and OutputWrittenThisRun
// answers from the record.
void TrackOutputsOfThisRun();

// Records the file that name now is, right after a conversion has given it its name; does
// nothing unless outputs are tracked.
void RememberWrittenOutput(const std::string& name);

// True when name reaches a file recorded by RememberWrittenOutput, under that name or another
// name of the same file (a second spelling on a file system that ignores letter case). Always
// false before TrackOutputsOfThisRun.
bool OutputWrittenThisRun(const std::string& name);

}  // namespace adpcm::inline programs
