/*
 * Judges one run of a program under an injected fault against the same program's clean run,
 * returning each problem as a line of text. ExpectationFor turns the fault's family, kind and side
 * into the failure classes allowed and whether the run must fail or must succeed. CheckFaultRun
 * accepts only exit 0 or 1, checks the folder against the clean files, and for exit 1 parses the
 * two-line report. The number of "done" lines before the report gives the index of the failing
 * file, which picks the expected message and which outputs must exist.
 */
#include "tests/faults/FaultChecks.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cctype>
#include <set>

#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

// Suffix of a stdout line for a finished file; counting these lines before the report gives the
// failing file's index.
constexpr std::string_view DoneWord = "done";
// The header must end in exactly this many uppercase hex digits followed by a period, for example
// "0040A1F2.".
constexpr std::size_t PlaceDigits = 8;  // the report's tag of the failing source position

// Lines without their end (LF or CR LF); the report's inner line break is a plain LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // When the text ends with an LF, start reaches the size and the loop stops, so no empty last
    // line is added; "a\n\nb" still gives three lines.
    start = end + 1;
  }
  return lines;
}

bool EndsWithDone(const std::string& line) {
  // A line that is only "done" also counts.
  return line.size() >= DoneWord.size() &&
         std::string_view(line).substr(line.size() - DoneWord.size()) == DoneWord;
}

// Splits "<progress>Exception <class> in module <module> at <8 hex digits>." into its parts.
bool ParseReportHeader(const std::string& line, const std::string& module, std::string& progress,
                       std::string& className) {
  constexpr std::string_view Lead = "Exception ";
  // The last "Exception " is taken, so progress text before it may itself contain the word.
  const std::size_t start = line.rfind(Lead);
  if (start == std::string::npos) return false;
  progress = line.substr(0, start);
  std::string_view rest = std::string_view(line).substr(start + Lead.size());
  const std::size_t space = rest.find(' ');
  if (space == std::string_view::npos) return false;
  className = std::string(rest.substr(0, space));
  // A class name needs at least two letters, all alphabetic, starting with 'E', as in
  // "EReadError".
  const bool isClass = className.size() > 1 && className[0] == 'E' &&
                       std::all_of(className.begin(), className.end(),
                                   [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
  const std::string middle = " in module " + module + " at ";
  // The rest still starts with the space, so it must match middle, which begins with " in module".
  rest = rest.substr(space);
  if (!isClass || rest.substr(0, middle.size()) != middle) return false;
  rest = rest.substr(middle.size());
  const auto isPlaceDigit = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return rest.size() == PlaceDigits + 1 && rest.back() == '.' &&
         std::all_of(rest.begin(), rest.end() - 1, isPlaceDigit);
}

// The message each failure class carries for the file at index failing.
std::string MessageOf(const std::string& className, const ProgramUnderTest& program,
                      std::size_t failing, const std::string& reason) {
  // A failing index past the inputs, reached when every file said done, gives no open or create
  // message, so such a report counts as an unexpected class.
  const bool known = failing < program.inputs.size();
  if (className == "EReadError") return "Stream read error: " + reason + ".";
  if (className == "EWriteError") return "Stream write error: " + reason + ".";
  if (className == "EFOpenError" && known) return "Cannot open file " + program.inputs[failing] + ".";
  if (className == "EFCreateError" && known) {
    return "Cannot create file " + program.outputs[failing] + ".";
  }
  return {};
}

// No partial output: the folder holds the untouched inputs and complete outputs, nothing else.
void CheckFolder(const ProgramUnderTest& program, const CleanReference& clean,
                 const fs::path& workDir, std::vector<std::string>& problems) {
  // Names found here let the loop below notice inputs that were deleted.
  std::set<std::string> seen;
  for (const fs::directory_entry& entry : fs::directory_iterator(workDir)) {
    const std::string name = entry.path().filename().string();
    seen.insert(name);
    const auto reference = clean.files.find(name);
    if (reference == clean.files.end()) {
      // Entries that are not regular files are reported with size 0.
      problems.push_back("stray file '" + name + "' left in the folder (" +
                         std::to_string(entry.is_regular_file() ? entry.file_size() : 0) +
                         " bytes)");
      continue;
    }
    const std::vector<std::uint8_t> bytes = ReadFileBytes(entry.path());
    if (bytes != reference->second) {
      problems.push_back("partial or changed file '" + name + "': " +
                         std::to_string(bytes.size()) + " bytes, the clean run has " +
                         std::to_string(reference->second.size()) + " bytes" +
                         (bytes.size() == reference->second.size() ? " with other content" : ""));
    }
  }
  // Missing outputs are not a folder problem; the exit code decides elsewhere whether they must
  // exist.
  for (const std::string& input : program.inputs) {
    if (seen.count(input) == 0) problems.push_back("input '" + input + "' is gone");
  }
}

void CheckFailureReport(const ProgramUnderTest& program, const CleanReference& clean,
                        const Expectation& expected, const ShimRun& run, const fs::path& workDir,
                        std::vector<std::string>& problems) {
  const std::vector<std::string> lines = Lines(run.out);
  const std::vector<std::string> cleanLines = Lines(clean.out);
  if (lines.size() < 2) {
    problems.push_back("exit 1 without a two-line failure report; stdout: '" + run.out + "'");
    return;
  }
  // The last line is the message and the one before it the header.
  const std::size_t header = lines.size() - 2;
  // Everything before the report is the clean run's own text: the banner and the done lines.
  std::size_t done = 0;
  // Stops at the first differing line, since the done count and every later check would rest on
  // it.
  for (std::size_t i = 0; i < header; ++i) {
    if (i >= cleanLines.size() || lines[i] != cleanLines[i]) {
      problems.push_back("stdout line " + std::to_string(i + 1) + " '" + lines[i] +
                         "' differs from the clean run");
      return;
    }
    if (EndsWithDone(lines[i])) ++done;
  }
  std::string progress;
  std::string className;
  if (!ParseReportHeader(lines[header], program.moduleName, progress, className)) {
    problems.push_back("the line before the last is not a failure report header: '" +
                       lines[header] + "'");
    return;
  }
  // The report follows the failing file's progress text, or stands alone on its line.
  if (!progress.empty()) {
    // The progress must equal the clean run's line at the same position minus its "done", meaning
    // the failing file printed its progress and the report continued that line.
    const bool isProgress = header < cleanLines.size() && EndsWithDone(cleanLines[header]) &&
                            cleanLines[header].substr(0, cleanLines[header].size() -
                                                             DoneWord.size()) == progress;
    if (!isProgress) problems.push_back("the report follows unexpected text '" + progress + "'");
  }
  // With two done lines, the file at index 2 failed, so its name goes into open and create
  // messages.
  const std::string message = MessageOf(className, program, done, expected.reason);
  if (message.empty()) {
    problems.push_back("report of unexpected class " + className);
  } else if (lines.back() != message) {
    problems.push_back("report " + className + " ends in '" + lines.back() + "', expected '" +
                       message + "'");
  }
  // An empty class list accepts any class whose message matched.
  if (!expected.classes.empty() &&
      std::find(expected.classes.begin(), expected.classes.end(), className) ==
          expected.classes.end()) {
    std::string wanted;
    for (const std::string& name : expected.classes) wanted += (wanted.empty() ? "" : " or ") + name;
    problems.push_back("reported " + className + " ('" + lines.back() + "'), expected " + wanted);
  }
  // Outputs before the failing file must exist; from it on, they must be absent only when the
  // expectation asks for it.
  for (std::size_t i = 0; i < program.outputs.size(); ++i) {
    const bool present = fs::exists(workDir / program.outputs[i]);
    if (i < done && !present) {
      problems.push_back("'" + program.inputs[i] + "' says done but '" + program.outputs[i] +
                         "' is missing");
    }
    if (i >= done && present && expected.failedOutputAbsent) {
      problems.push_back("'" + program.outputs[i] + "' exists although '" + program.inputs[i] +
                         "' failed");
    }
  }
}

}  // namespace

Expectation ExpectationFor(const std::string& family, const std::string& kind,
                           const std::string& side) {
  Expectation e;
  // An interrupted call is repeated and a partial transfer continued; a close that was
  // interrupted has still released the descriptor on Linux, so it counts as done, never repeated.
  if (kind == "EINTR" || kind == "short") {
    e.mustSucceed = true;
    return e;
  }
  // The side chooses between a create failure for an output and an open failure for an input.
  const bool out = side == "out";
  if (family == "read" || family == "pread") e.classes = {"EReadError"};
  if (family == "write" || family == "pwrite") e.classes = {"EWriteError"};
  if (family == "open") e.classes = {out ? "EFCreateError" : "EFOpenError"};
  if (family == "rename") e.classes = {"EWriteError", "EFCreateError"};
  // Closing or syncing an output is where a deferred write error shows; on an input nothing is
  // lost, so either outcome is allowed there, within the general rules.
  if ((family == "close" || family == "fsync") && out) e.classes = {"EWriteError"};
  // Families not listed above, such as close on an input, leave the classes empty, so the run may
  // either fail or succeed.
  e.mustFail = !e.classes.empty();
  e.failedOutputAbsent = e.mustFail;
  // A write that takes nothing is a device with no room left.
  e.reason = std::strerror(kind == "EIO" ? EIO : ENOSPC);
  return e;
}

std::vector<std::string> CheckFaultRun(const ProgramUnderTest& program,
                                       const CleanReference& clean, const Expectation& expected,
                                       const ShimRun& run, const fs::path& workDir) {
  std::vector<std::string> problems;
  // Timeouts, signals and any exit code other than 0 or 1 are problems whatever the fault.
  if (run.timedOut || run.signal != 0 || (run.exitCode != 0 && run.exitCode != 1)) {
    problems.push_back("the program " + DescribeEnd(run) + "; stderr: '" + run.err + "'");
  }
  // Stderr is quoted on its own only when no earlier problem already included it.
  if (!run.err.empty() && problems.empty()) problems.push_back("stderr: '" + run.err + "'");
  CheckFolder(program, clean, workDir, problems);
  // A successful run must match the clean run in stdout and produce every output.
  if (run.exitCode == 0) {
    if (run.out != clean.out) problems.push_back("exit 0 with stdout other than the clean run's");
    for (const std::string& output : program.outputs) {
      if (!fs::exists(workDir / output)) problems.push_back("exit 0 but '" + output + "' missing");
    }
    if (expected.mustFail) problems.push_back("exit 0, but this fault must end in a report");
  }
  if (run.exitCode == 1) {
    // Quotes the header and message so the absorbed-fault failure shows what was reported.
    if (expected.mustSucceed) {
      const std::vector<std::string> lines = Lines(run.out);
      problems.push_back("exit 1, but this fault must be absorbed; report: '" +
                         (lines.size() >= 2 ? lines[lines.size() - 2] + " / " + lines.back()
                                            : run.out) +
                         "'");
    }
    // The report is still checked, so its format problems appear alongside the unexpected failure.
    CheckFailureReport(program, clean, expected, run, workDir, problems);
  }
  return problems;
}

}  // namespace adpcm
