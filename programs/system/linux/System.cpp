// A program's start-up and the system services of the programs' system layer on POSIX systems.
#include "system/Platform.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "adpcm_block.h"
#include "system/Console.h"
#include "system/WrittenOutputs.h"
#include "system/System.h"

namespace adpcm::inline programs {

namespace {

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RunningExecutable(const char* argv0) {
  char target[4096];
  const ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  if (n > 0) return BaseName(std::string(target, static_cast<std::size_t>(n)));
  return BaseName(argv0 != nullptr ? argv0 : "");
}

// Each conversion allocates its own work areas (up to 1.3 MiB) and frees them at its end. A
// program converts file after file, so the allocator is asked to keep what is freed, from the
// heap, for the next file: its pages stay present, as a static area's would, instead of going
// back to the system and faulting in again for every file. The peak stays what one conversion
// needs.
void KeepFreedMemoryForReuse() {
  constexpr int Largest = 64 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, Largest);
  mallopt(M_TRIM_THRESHOLD, Largest);
}

}  // namespace

void InitPlatform(int argc, char** argv) {
  // A closed pipe must become a failed write, reported like any other, not a killing signal.
  std::signal(SIGPIPE, SIG_IGN);
  // Likewise a file size limit (ulimit -f): the write past it fails with EFBIG, reported as
  // "File too large" and cleaned up like a full disk, instead of a signal that would kill the
  // program with its temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  // The library removes a conversion's temporary file on the ending signals only when asked: a
  // library installs no handler in a program that did not ask for one.
  adpcm_block_remove_temporary_files_on_signals();
  TrackOutputsOfThisRun();
  KeepFreedMemoryForReuse();
  KeepCommandLine(std::vector<std::string>(argv, argv + argc),
                  RunningExecutable(argc > 0 ? argv[0] : nullptr));
  ConsoleRedirect(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
}

std::size_t DirectoryPartLength(std::string_view name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

bool IdentityOf(const std::string& name, FileIdentity& identity) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::uint64_t>(info.st_ctim.tv_sec),
              static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
  return true;
}

}  // namespace adpcm::inline programs
