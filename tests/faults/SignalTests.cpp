// Signals that reach a program in the middle of a conversion. The fault shim holds the program
// inside its first write to the output's temporary file (FAULT_KIND=pause), so the signal is
// sent while that file certainly exists, however loaded the machine: a signal the program
// handles must remove the file and end the program by that signal; a signal it was started with
// ignored must change nothing, and the run ends as a clean one does.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/faults/FaultRun.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds RunLimit{60'000};  // far above any run; only a hang hits it
constexpr std::chrono::milliseconds PauseLimit{30'000};  // for the program to reach the pause
constexpr long PollNanoseconds = 10'000'000;

std::vector<std::string> SortedNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsHiddenTemporary(const std::string& name) {
  return name.size() > 5 && name.front() == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

struct SignalCase {
  const char* what;
  int signalNumber;
  bool ignoredAtStart;  // the program starts with the signal ignored, as under nohup
};

// Names the case in a failure message instead of its bytes.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.what; }

const SignalCase SignalCases[] = {
    {"SIGINT", SIGINT, false},
    {"SIGTERM", SIGTERM, false},
    {"SIGHUP", SIGHUP, false},
    // Ctrl+\ removes the temporary file as Ctrl+C does.
    {"SIGQUIT", SIGQUIT, false},
    // An inherited SIG_IGN stays: `nohup encode_stereo ...` outlives the logout, a background
    // job the terminal's Ctrl+C.
    {"SIGHUP ignored at start (nohup)", SIGHUP, true},
    {"SIGINT ignored at start (a background job)", SIGINT, true},
    {"SIGQUIT ignored at start", SIGQUIT, true},
    {"SIGTERM ignored at start", SIGTERM, true},
};

class Signals : public testing::TestWithParam<SignalCase> {
 protected:
  static void SetUpTestSuite() {
    inputs_ = new TempDir;
    const ShimRun made = RunUnderShim(SIGNAL_GEN_PATH, {"a.wav", "2", "100000", "noise"},
                                      inputs_->Path(), "", {}, RunLimit);
    ASSERT_EQ(made.exitCode, 0) << "adpcm-make-test-signal: " << made.err;
    TempDir clean;
    fs::copy_file(inputs_->Path() / "a.wav", clean / "a.wav");
    const ShimRun run = RunUnderShim(ENCODE_STEREO_PATH, {"a.wav"}, clean.Path(), "", {}, RunLimit);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    cleanOut_ = run.out;
    cleanOutput_ = ReadFileBytes(clean / "a.ims");
  }
  static void TearDownTestSuite() {
    delete inputs_;
    inputs_ = nullptr;
  }

  static TempDir* inputs_;
  static std::string cleanOut_;
  static std::vector<std::uint8_t> cleanOutput_;
};

TempDir* Signals::inputs_ = nullptr;
std::string Signals::cleanOut_;
std::vector<std::uint8_t> Signals::cleanOutput_;

TEST_P(Signals, DuringAConversion) {
  const SignalCase& c = GetParam();
  ASSERT_FALSE(cleanOutput_.empty()) << "no clean run to compare with";
  TempDir work;
  TempDir scratch;
  fs::copy_file(inputs_->Path() / "a.wav", work / "a.wav");
  const fs::path log = scratch / "log";
  const fs::path release = scratch / "release";
  const FaultSettings settings{{"FAULT_CALL", "pwrite"},
                               {"FAULT_AT", "1"},
                               {"FAULT_KIND", "pause"},
                               {"FAULT_LOG_FILE", log.string()},
                               {"FAULT_RELEASE_FILE", release.string()}};
  ShimChild child;
  // Every signal of the table starts at its default unless the case ignores it: whatever the
  // test itself inherited (a shell's background job has SIGINT and SIGQUIT ignored) stays out.
  for (const SignalCase& other : SignalCases) {
    child.dispositions.emplace_back(other.signalNumber, SIG_DFL);
  }
  if (c.ignoredAtStart) child.dispositions.emplace_back(c.signalNumber, SIG_IGN);
  bool paused = false;
  std::vector<std::string> namesInThePause;
  child.whileRunning = [&](pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + PauseLimit;
    while (!(fs::exists(log) && fs::file_size(log) > 0) && std::chrono::steady_clock::now() < deadline) {
      const timespec pause{0, PollNanoseconds};
      nanosleep(&pause, nullptr);
    }
    paused = fs::exists(log) && fs::file_size(log) > 0;
    namesInThePause = SortedNames(work.Path());
    // An ignored signal is dropped as it is sent, so the pause may end at once; a handled one
    // must end the program inside the pause, which is never released (a program that carried on
    // would run into the time limit).
    if (paused) kill(pid, c.signalNumber);
    if (!paused || c.ignoredAtStart) WriteFileText(release, "");
  };
  const ShimRun run = RunUnderShim(ENCODE_STEREO_PATH, {"a.wav"}, work.Path(), FAULT_SHIM_PATH,
                                   settings, RunLimit, child);
  ASSERT_TRUE(paused) << "the program never reached its first write: " << DescribeEnd(run) << "\n"
                      << run.out << run.err;
  ASSERT_EQ(namesInThePause.size(), 2u) << "the input and the temporary file";
  EXPECT_EQ(namesInThePause[1], "a.wav");
  EXPECT_TRUE(IsHiddenTemporary(namesInThePause[0])) << namesInThePause[0];
  EXPECT_EQ(run.err, "");
  if (c.ignoredAtStart) {
    EXPECT_EQ(run.exitCode, 0) << DescribeEnd(run);
    EXPECT_EQ(run.out, cleanOut_);
    EXPECT_EQ(SortedNames(work.Path()), (std::vector<std::string>{"a.ims", "a.wav"}));
    EXPECT_EQ(ReadFileBytes(work / "a.ims"), cleanOutput_);
  } else {
    EXPECT_EQ(run.signal, c.signalNumber) << DescribeEnd(run);
    EXPECT_EQ(SortedNames(work.Path()), std::vector<std::string>{"a.wav"})
        << "the temporary file was left, or an output made";
  }
}

INSTANTIATE_TEST_SUITE_P(SafeOutput, Signals, testing::ValuesIn(SignalCases),
                         [](const testing::TestParamInfo<SignalCase>& caseInfo) {
                           std::string name;
                           for (const char* p = caseInfo.param.what; *p != '\0'; ++p) {
                             if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) name += *p;
                           }
                           return name;
                         });

}  // namespace

}  // namespace adpcm
