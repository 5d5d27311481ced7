// Running a program under the fault shim: a fresh environment with the shim preloaded and the
// FAULT_* settings, standard output and error captured, and a time limit, since a program that
// loops on a failing call must show up as a hang rather than stall the suite.
#pragma once

#include <chrono>
#include <filesystem>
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

// Runs program with args (argv[1..]) in workDir. With shimPath empty nothing is preloaded.
ShimRun RunUnderShim(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& workDir, const std::string& shimPath,
                     const FaultSettings& settings, std::chrono::milliseconds limit);

// A short description of how a run ended, for failure messages.
std::string DescribeEnd(const ShimRun& run);

}  // namespace adpcm
