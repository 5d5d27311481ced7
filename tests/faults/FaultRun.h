// Running a program under the fault shim: a fresh environment with the shim preloaded and the
// FAULT_* settings, standard output and error captured, and a time limit, since a program that
// loops on a failing call must show up as a hang rather than stall the suite.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace adpcm {

using FaultSettings = std::vector<std::pair<std::string, std::string>>;

struct ShimRun {
  int exitCode = -1;     // -1 when the program did not exit on its own
  int signal = 0;        // the signal that ended it, if one did
  bool timedOut = false; // killed at the time limit
  std::string out;       // standard output, byte for byte
  std::string err;       // standard error
};

// What a run may add to the child and to the wait for it.
struct ShimChild {
  // Set in the child before exec: each signal with SIG_DFL or SIG_IGN, the two dispositions that
  // survive exec (SIG_IGN as nohup or a shell's background job leaves it).
  std::vector<std::pair<int, void (*)(int)>> dispositions;
  // Called once, in the test, when the child has started; the time limit runs on meanwhile.
  std::function<void(pid_t)> whileRunning;
};

// Runs program with args (argv[1..]) in workDir. With shimPath empty nothing is preloaded. A
// child that dies of a signal leaves no core file (its core size limit is 0), so a folder under
// check holds only what the program wrote.
ShimRun RunUnderShim(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::string& shimPath,
                     const FaultSettings& settings, std::chrono::milliseconds limit,
                     const ShimChild& child = {});

// A short description of how a run ended, for failure messages.
std::string DescribeEnd(const ShimRun& run);

}  // namespace adpcm
