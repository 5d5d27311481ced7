// What a run under one injected fault must show, and the checks that compare it with the clean
// run of the same program on the same inputs. The clean run is the reference on purpose: the
// property under test is that a fault changes nothing but the outcome it must cause, so the
// encoding itself is judged elsewhere, against independent decoders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/faults/FaultRun.h"

namespace adpcm {

// A program with the inputs of its runs, in the order it handles them (by name).
struct ProgramUnderTest {
  std::string moduleName;           // as the failure report names it
  std::string path;
  std::string pattern;              // the one argument: matches every input, no output
  std::vector<std::string> inputs;
  std::vector<std::string> outputs; // outputs[i] is made from inputs[i]
};

struct CleanReference {
  std::string out;                                            // standard output
  std::map<std::string, std::vector<std::uint8_t>> files;     // inputs and outputs by name
  std::map<std::string, std::uint64_t> counts;                // eligible calls per family
};

struct Expectation {
  bool mustSucceed = false;          // exit 0, output exactly as in the clean run
  bool mustFail = false;             // exit 1 with one of classes
  std::vector<std::string> classes;  // the failure classes that fit the fault
  bool failedOutputAbsent = false;   // the file that failed leaves no output at all
  std::string reason;                // what a read or write error names: the system's text
};

// The outcome a fault must have. side is "out" when the faulted call could write or create.
Expectation ExpectationFor(const std::string& family, const std::string& kind,
                           const std::string& side);

// Every broken rule of the run, as one sentence each; empty when the run is right.
std::vector<std::string> CheckFaultRun(const ProgramUnderTest& program,
                                       const CleanReference& clean, const Expectation& expected,
                                       const ShimRun& run, const std::filesystem::path& workDir);

}  // namespace adpcm
