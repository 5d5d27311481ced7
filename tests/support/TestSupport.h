// Shared helpers of the test suites: a fresh temporary directory, whole-file access, and
// running a built program the way a user would.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace adpcm {

// The module name a failure report gives after the program's base name: the executable's file
// name, which carries ".exe" on Windows.
#ifdef _WIN32
inline constexpr const char* ExecutableSuffix = ".exe";
inline constexpr const char* ExecutableSuffixPattern = "\\.exe";
#else
inline constexpr const char* ExecutableSuffix = "";
inline constexpr const char* ExecutableSuffixPattern = "";
#endif

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  // name is UTF-8, as every name in the tests is (Windows would read a plain string in its ANSI
  // code page).
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
  }

 private:
  std::filesystem::path path_;
};

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::filesystem::path& path, const std::string& text);

struct ProgramRun {
  int exitCode = -1;       // -1 when the program did not exit normally (a signal)
  std::string out;         // everything written to standard output
  std::string err;         // everything written to standard error
};

enum class StdoutKind {
  File,        // a regular file, read back after the run
  Pipe,        // a pipe that the test drains
  ClosedPipe,  // a pipe whose reading end is already closed
  FullDevice,  // /dev/full: every write fails with "no space"
  // A one-page pipe left in non-blocking mode, which the test starts draining only after a
  // pause: writes meet EAGAIN while it is full.
  SlowNonBlockingPipe,
};

struct RunOptions {
  std::filesystem::path workDir;     // current directory of the program
  StdoutKind stdoutKind = StdoutKind::File;
  bool dropPrivileges = false;       // run as user and group 65534, so permission bits count
  std::uint64_t fileSizeLimit = 0;   // when not 0: no file may grow past it (a full disk),
                                     // with SIGXFSZ at its default as under `ulimit -f`;
                                     // standard output is then best a pipe
  bool hostProgram = false;          // a program of the build machine (sox), never run under
                                     // the emulator of a cross build
  std::filesystem::path stdinFile{}; // the file read as standard input; empty: the null device
};

// The argument list that starts a program of this build: the program itself, or in a cross build
// the emulator with the program after it. guestEnvironment (NAME=value entries) reaches the
// program only, never the emulator: a preloaded library of the target's kind could not load into
// the emulator, whose loader would complain on standard error.
std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& guestEnvironment = {});

// Makes every write of this process that would take a file past `bytes` fail with EFBIG, as a
// full disk would, until it goes out of scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::uint64_t bytes);
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  ~FileSizeLimit();

 private:
  std::uint64_t savedCurrent_;
  std::uint64_t savedMaximum_;
};

// The processors this process may run on (its affinity), counted without the platform's help.
unsigned ProcessorsAllowedToThisProcess();

// Sets or removes an environment variable of this process, which the programs it starts inherit
// (setenv and unsetenv, which Windows lacks under these names).
void SetEnvironmentValue(const char* name, const std::string& value);
void RemoveEnvironmentValue(const char* name);

// Runs program with args (argv[1..]) and waits for it.
ProgramRun RunProgramFile(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options);

// Sets an environment variable for the programs a test starts (or the code it calls), and
// restores the old value, or its absence, when the scope ends.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    SetEnvironmentValue(name, value);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      SetEnvironmentValue(name_, *previous_);
    } else {
      RemoveEnvironmentValue(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

}  // namespace adpcm
