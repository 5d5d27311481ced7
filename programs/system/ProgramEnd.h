// The private end signal. Ending the program unwinds to one place in main, where the end steps
// run; it is not an Exception, so no failure handler can catch it by accident, and tests can run
// whole program sequences in-process and observe the exit code.
#pragma once

namespace adpcm::inline programs {

struct ProgramEnd {
  int exitCode;
};

[[noreturn]] inline void EndProgram(int exitCode) { throw ProgramEnd{exitCode}; }

}  // namespace adpcm::inline programs
