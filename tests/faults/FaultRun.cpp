/*
 * Runs a program as a child process with a rebuilt environment, captured output and a deadline.
 * ChildEnvironment drops any inherited preload and FAULT_ settings, merges ASAN_OPTIONS, then adds
 * the shim and the new settings. RunUnderShim builds argv and envp before fork; the child sends
 * its output to files in a temporary folder, enters the work folder and execs. The parent polls
 * until exit or the limit, kills the child at the limit, then reads both captured files.
 * DescribeEnd turns the result into one phrase.
 */
#include "tests/faults/FaultRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/ProgramEmulator.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace adpcm {

namespace fs = std::filesystem;

namespace {

// One millisecond per poll, so a 20,000 ms limit allows about 20,000 polls.
constexpr long PollNanoseconds = 1'000'000;  // how often a running child is looked at
// Setup or exec failure in the child shows up as exit code 127, the same as a program that exits
// with 127.
constexpr int ExecFailedExit = 127;

// The parent's environment without any earlier preload or fault setting, plus the new ones. A
// sanitizer runtime that is a shared library insists on coming first among the libraries; with the
// shim preloaded before it, that check is switched off, and the shim reaches the runtime's own
// wrappers through dlsym(RTLD_NEXT), so nothing is lost.
std::vector<std::string> ChildEnvironment(const std::string& shimPath, const FaultSettings& settings) {
  std::vector<std::string> entries;
  std::string asanOptions;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // rfind at position 0 is a prefix test; dropping these keeps the test process's own preload or
    // fault settings from reaching the child.
    if (text.rfind("LD_PRELOAD=", 0) == 0 || text.rfind("FAULT_", 0) == 0) continue;
    if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
      asanOptions = text.substr(std::strlen("ASAN_OPTIONS="));
      continue;
    }
    entries.push_back(text);
  }
  if (!shimPath.empty()) {
    entries.push_back("LD_PRELOAD=" + shimPath);
    // For example ASAN_OPTIONS=detect_leaks=0 becomes detect_leaks=0:verify_asan_link_order=0;
    // with none set, only the new option is passed.
    asanOptions += (asanOptions.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
  }
  if (!asanOptions.empty()) entries.push_back("ASAN_OPTIONS=" + asanOptions);
  for (const auto& [name, value] : settings) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers point into texts, which must outlive them and stay unchanged until execve.
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::string ReadText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

ShimRun RunUnderShim(const std::string& program, const std::vector<std::string>& args,
                     const fs::path& workDir, const std::string& shimPath,
                     const FaultSettings& settings, std::chrono::milliseconds limit,
                     const ShimChild& child) {
  TempDir captureDir;
  const fs::path outFile = captureDir / "stdout";
  const fs::path errFile = captureDir / "stderr";
  std::vector<std::string> envTexts = ChildEnvironment(shimPath, settings);
  // Under a cross build's emulator the preload is the program's, not the emulator's.
  std::vector<std::string> guestTexts;
  // With no emulator guestTexts stays empty and the preload remains in the program's own
  // environment.
  if (!ProgramEmulator.empty()) {
    for (auto entry = envTexts.begin(); entry != envTexts.end();) {
      if (entry->rfind("LD_PRELOAD=", 0) == 0) {
        guestTexts.push_back(*entry);
        entry = envTexts.erase(entry);
      } else {
        ++entry;
      }
    }
  }
  std::vector<std::string> argvTexts = ProgramCommand(program, guestTexts);
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  // Built before fork: the child only calls async-signal-safe functions.
  std::vector<char*> argv = Pointers(argvTexts);
  std::vector<char*> envp = Pointers(envTexts);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened in the child so the redirection affects only it; any failure here exits with 127
    // before exec.
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
        chdir(workDir.c_str()) != 0) {
      _exit(ExecFailedExit);
    }
    close(out);
    close(err);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Applied after fork and before execve, so only the child's signal handling changes.
    for (const auto& [signalNumber, disposition] : child.dispositions) {
      signal(signalNumber, disposition);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(ExecFailedExit);
  }

  ShimRun run;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  if (child.whileRunning) child.whileRunning(pid);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // A return of 0 means still running; EINTR only retries.
    if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      // The blocking wait reaps the killed child; its status is ignored because timedOut takes
      // precedence.
      waitpid(pid, &status, 0);
      run.timedOut = true;
      break;
    }
    const timespec pause{0, PollNanoseconds};
    nanosleep(&pause, nullptr);
  }
  // After a timeout exitCode stays -1 and signal stays 0.
  if (!run.timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (!run.timedOut && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = ReadText(outFile);
  run.err = ReadText(errFile);
  return run;
}

std::string DescribeEnd(const ShimRun& run) {
  // A timeout is checked first, since a killed child's status carries SIGKILL rather than the
  // program's own end.
  if (run.timedOut) return "did not end within the time limit (a hang)";
  if (run.signal != 0) return "ended by signal " + std::to_string(run.signal) + " (" +
                              strsignal(run.signal) + ")";
  return "exit code " + std::to_string(run.exitCode);
}

}  // namespace adpcm
