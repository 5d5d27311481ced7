// The fault matrix: each program runs once cleanly under the shim to count its eligible calls,
// then once per (call family, call number, kind of fault) with exactly that call failing, each
// time in a fresh folder with two inputs, so that a fault while handling the second file, after
// one output is complete, is covered too. Every run must end in exit 0 or 1 (never a signal or a
// hang), report failures in the usual two lines, and leave no partial output or stray file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/faults/FaultChecks.h"
#include "tests/faults/FaultRun.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds RunLimit{20'000};  // far above any run; only a hang hits it
// Every call number up to this is faulted; above it a spread of further numbers, the last call
// included, keeps the matrix within a minute even if a program makes thousands of calls.
constexpr std::uint64_t EveryCallUpTo = 40;
constexpr std::uint64_t SpreadPoints = 12;

struct SignalFile {
  const char* name;
  std::uint32_t frames;
  const char* shape;
};
// The second file spans three of the drivers' batches of 2048 blocks, so it needs several reads
// and writes, made by two threads: every program runs with ADPCM_WORKERS=2, whatever the
// machine, and a fault may strike either thread.
constexpr SignalFile Signals[] = {{"a1", 20'000, "sweep"}, {"a2", 300'000, "noise"}};
const std::pair<std::string, std::string> TwoWorkers{"ADPCM_WORKERS", "2"};

struct ProgramSetup {
  const char* moduleName;
  const char* path;
  int channels;
  bool blockInputs;  // the inputs are block files made by encode_mono from the WAVE files
  const char* inputExtension;
  const char* outputExtension;
};

const ProgramSetup Programs[] = {
    {"encode_mono", ENCODE_MONO_PATH, 1, false, ".wav", ".ima"},
    {"encode_stereo", ENCODE_STEREO_PATH, 2, false, ".wav", ".ims"},
    {"decode_mono", DECODE_MONO_PATH, 1, true, ".ima", ".dec.wav"},
};

struct FaultCase {
  const char* family;
  const char* kind;
};

// "zero" is injected on writes only: a read that returns 0 is the end of the file, which a
// program must take as such (the rest of the input counts as silence). The file streams read and
// write with pread and pwrite, so plain read and write (the console's) and fsync are not in the
// table; the shim still fails them, for a stream that would start to use them.
constexpr FaultCase FaultCases[] = {
    {"open", "EIO"},     {"open", "ENOSPC"},  {"open", "EINTR"},
    {"pread", "EIO"},    {"pread", "EINTR"},  {"pread", "short"},
    {"pwrite", "EIO"},   {"pwrite", "ENOSPC"}, {"pwrite", "EINTR"},
    {"pwrite", "short"}, {"pwrite", "zero"},  {"close", "EIO"},    {"close", "ENOSPC"},
    {"close", "EINTR"},  {"rename", "EIO"},   {"rename", "ENOSPC"},
};

std::string ReadText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

void CopyInputs(const ProgramUnderTest& program, const fs::path& from, const fs::path& to) {
  for (const std::string& input : program.inputs) fs::copy_file(from / input, to / input);
}

// A program, its inputs in a folder of their own, and its clean run; made once per process.
struct Prepared {
  ProgramUnderTest program;
  std::unique_ptr<TempDir> inputs = std::make_unique<TempDir>();
  CleanReference clean;
  std::string unusable;  // why the matrix cannot run, when it cannot
};

void MakeInputs(const ProgramSetup& setup, Prepared& prepared) {
  const fs::path folder = prepared.inputs->Path();
  for (const SignalFile& signal : Signals) {
    const std::string wave = std::string(signal.name) + ".wav";
    const ShimRun made = RunUnderShim(SIGNAL_GEN_PATH,
                                      {wave, std::to_string(setup.channels),
                                       std::to_string(signal.frames), signal.shape},
                                      folder, "", {}, RunLimit);
    ASSERT_EQ(made.exitCode, 0) << "adpcm-make-test-signal " << wave << ": " << made.err;
    if (setup.blockInputs) {
      const ShimRun encoded = RunUnderShim(ENCODE_MONO_PATH, {wave}, folder, "", {}, RunLimit);
      ASSERT_EQ(encoded.exitCode, 0) << "encode_mono " << wave << ": " << encoded.out;
      fs::remove(folder / wave);
    }
    prepared.program.inputs.push_back(signal.name + std::string(setup.inputExtension));
    prepared.program.outputs.push_back(signal.name + std::string(setup.outputExtension));
  }
}

void RunClean(const ProgramSetup& setup, Prepared& prepared) {
  const ProgramUnderTest& program = prepared.program;
  TempDir work;
  TempDir scratch;
  CopyInputs(program, prepared.inputs->Path(), work.Path());
  const fs::path countFile = scratch / "counts";
  const ShimRun run = RunUnderShim(program.path, {program.pattern}, work.Path(), FAULT_SHIM_PATH,
                                   {{"FAULT_COUNT_FILE", countFile.string()}, TwoWorkers},
                                   RunLimit);
  if (!fs::exists(countFile)) {
    prepared.unusable = std::string("the fault shim did not run inside ") + setup.moduleName +
                        " (" + DescribeEnd(run) + ", stderr: '" + run.err + "')";
    return;
  }
  ASSERT_EQ(run.exitCode, 0) << "clean run of " << setup.moduleName << ": " << run.out;
  ASSERT_EQ(run.err, "");
  std::size_t doneLines = 0;
  for (std::size_t at = run.out.find("done\r\n"); at != std::string::npos;
       at = run.out.find("done\r\n", at + 1)) {
    ++doneLines;
  }
  ASSERT_EQ(doneLines, program.inputs.size()) << "clean run: " << run.out;
  std::istringstream counts(ReadText(countFile));
  std::string family;
  std::uint64_t count = 0;
  while (counts >> family >> count) prepared.clean.counts[family] = count;
  ASSERT_GT(prepared.clean.counts["open"], 0u) << "the shim saw no open of an input";
  prepared.clean.out = run.out;
  for (const std::string& name : program.inputs) {
    prepared.clean.files[name] = ReadFileBytes(work / name);
  }
  for (const std::string& name : program.outputs) {
    ASSERT_TRUE(fs::exists(work / name)) << name << " missing after the clean run";
    prepared.clean.files[name] = ReadFileBytes(work / name);
  }

}

const Prepared& PreparedFor(const ProgramSetup& setup) {
  static std::map<std::string, std::unique_ptr<Prepared>> cache;
  std::unique_ptr<Prepared>& slot = cache[setup.moduleName];
  if (!slot) {
    slot = std::make_unique<Prepared>();
    slot->program.moduleName = setup.moduleName;
    slot->program.path = setup.path;
    slot->program.pattern = std::string("*") + setup.inputExtension;
    MakeInputs(setup, *slot);
    if (!::testing::Test::HasFatalFailure()) RunClean(setup, *slot);
    if (::testing::Test::HasFatalFailure() && slot->unusable.empty()) {
      slot->unusable = "preparing the clean run failed";
    }
  }
  return *slot;
}

std::vector<std::uint64_t> CallNumbers(std::uint64_t count) {
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t at = 1; at <= count && at <= EveryCallUpTo; ++at) numbers.push_back(at);
  if (count > EveryCallUpTo) {
    for (std::uint64_t step = 1; step <= SpreadPoints; ++step) {
      const std::uint64_t at = EveryCallUpTo + (count - EveryCallUpTo) * step / SpreadPoints;
      if (at != numbers.back()) numbers.push_back(at);
    }
  }
  return numbers;
}

// The log's single line: "family number kind fd=N side=in|out path=P".
struct Injected {
  std::size_t lines = 0;
  std::string side;
  std::string file;
};

Injected ReadLog(const fs::path& log) {
  Injected injected;
  if (!fs::exists(log)) return injected;
  std::istringstream text(ReadText(log));
  std::string line;
  while (std::getline(text, line)) {
    ++injected.lines;
    const auto side = line.find(" side=");
    const auto path = line.find(" path=");
    if (side == std::string::npos || path == std::string::npos) continue;
    injected.side = line.substr(side + 6, path - side - 6);
    injected.file = fs::path(line.substr(path + 6)).filename().string();
  }
  return injected;
}

// Names instead of byte dumps when gtest prints a parameter.
void PrintTo(const ProgramSetup& setup, std::ostream* out) { *out << setup.moduleName; }
void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.family << ' ' << fault.kind; }

// A shim that did not load ends the test: skipped under the sanitizers, where preloading may be
// refused, and failed everywhere else. A macro, since GTEST_SKIP and FAIL return from the test.
#ifdef FAULT_SANITIZED
#define REQUIRE_WORKING_SHIM(prepared)                                                    \
  if (!(prepared).unusable.empty()) GTEST_SKIP() << "not run under the sanitizers: " << (prepared).unusable
#else
#define REQUIRE_WORKING_SHIM(prepared) \
  if (!(prepared).unusable.empty()) FAIL() << (prepared).unusable
#endif

class FaultMatrix : public ::testing::TestWithParam<std::tuple<ProgramSetup, FaultCase>> {};

TEST_P(FaultMatrix, EveryCallFailsCleanly) {
  const auto& [setup, fault] = GetParam();
  const Prepared& prepared = PreparedFor(setup);
  REQUIRE_WORKING_SHIM(prepared);
  const auto found = prepared.clean.counts.find(fault.family);
  const std::uint64_t count = found == prepared.clean.counts.end() ? 0 : found->second;
  // The table lists only calls the programs make: none at all means the shim or the program
  // changed, and the matrix would test nothing.
  ASSERT_GT(count, 0u) << setup.moduleName << " makes no eligible " << fault.family << " call";
  for (const std::uint64_t at : CallNumbers(count)) {
    TempDir work;
    TempDir scratch;
    CopyInputs(prepared.program, prepared.inputs->Path(), work.Path());
    const fs::path log = scratch / "log";
    const FaultSettings settings{{"FAULT_CALL", fault.family},
                                 {"FAULT_AT", std::to_string(at)},
                                 {"FAULT_KIND", fault.kind},
                                 {"FAULT_LOG_FILE", log.string()},
                                 TwoWorkers};
    const ShimRun run = RunUnderShim(prepared.program.path, {prepared.program.pattern},
                                     work.Path(), FAULT_SHIM_PATH, settings, RunLimit);
    const Injected injected = ReadLog(log);
    const std::string where = std::string(fault.family) + " #" + std::to_string(at) + " of " +
                              std::to_string(count) + " " + fault.kind + " (" + injected.side +
                              " " + injected.file + "): ";
    // The run is the clean run up to the faulted call, so that call must have been reached.
    if (injected.lines != 1) {
      ADD_FAILURE() << where << "the fault was injected " << injected.lines << " times, not once";
    }
    const Expectation expected = ExpectationFor(fault.family, fault.kind, injected.side);
    for (const std::string& problem :
         CheckFaultRun(prepared.program, prepared.clean, expected, run, work.Path())) {
      ADD_FAILURE() << where << problem;
    }
  }
}

// The shim itself must change nothing: a run without it gives the same text and files, so the
// clean run under the shim is a fair reference for the faulted runs.
class ShimTransparency : public ::testing::TestWithParam<ProgramSetup> {};

TEST_P(ShimTransparency, CleanRunMatchesRunWithoutShim) {
  const ProgramSetup& setup = GetParam();
  const Prepared& prepared = PreparedFor(setup);
  REQUIRE_WORKING_SHIM(prepared);
  TempDir plain;
  CopyInputs(prepared.program, prepared.inputs->Path(), plain.Path());
  const ShimRun bare = RunUnderShim(prepared.program.path, {prepared.program.pattern},
                                    plain.Path(), "", {TwoWorkers}, RunLimit);
  ASSERT_EQ(bare.exitCode, 0) << DescribeEnd(bare);
  EXPECT_EQ(bare.out, prepared.clean.out);
  for (const std::string& name : prepared.program.outputs) {
    EXPECT_EQ(ReadFileBytes(plain / name), prepared.clean.files.at(name)) << name;
  }
}

std::string ProgramName(const ::testing::TestParamInfo<ProgramSetup>& param) {
  return param.param.moduleName;
}

INSTANTIATE_TEST_SUITE_P(Programs, ShimTransparency, ::testing::ValuesIn(Programs),
                         ProgramName);

std::string CaseName(const ::testing::TestParamInfo<FaultMatrix::ParamType>& info) {
  const auto& [setup, fault] = info.param;
  return std::string(setup.moduleName) + "_" + fault.family + "_" + fault.kind;
}

INSTANTIATE_TEST_SUITE_P(Programs, FaultMatrix,
                         ::testing::Combine(::testing::ValuesIn(Programs),
                                            ::testing::ValuesIn(FaultCases)),
                         CaseName);

}  // namespace

}  // namespace adpcm
