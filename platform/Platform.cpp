#include "platform/Platform.h"

#include <malloc.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace adpcm {

namespace {

std::vector<std::string> arguments;
std::string moduleName;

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
  RemoveTemporaryFilesOnSignals();
  TrackOutputsOfThisRun();
  KeepFreedMemoryForReuse();
  arguments.assign(argv, argv + argc);
  moduleName = RunningExecutable(argc > 0 ? argv[0] : nullptr);
  ConsoleRedirect(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
}

int ParamCount() { return arguments.empty() ? 0 : static_cast<int>(arguments.size()) - 1; }

std::string ParamStr(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) return {};
  return arguments[static_cast<std::size_t>(index)];
}

const std::string& ModuleName() { return moduleName; }

void FailureReport(const Exception& failure) {
  char place[9];
  std::snprintf(place, sizeof place, "%08X", failure.Place());
  const std::string& message = failure.Message();
  std::string report = "Exception ";
  report += failure.ClassName();
  report += " in module " + moduleName + " at " + place + ".\n" + message;
  if (!message.empty() && message.back() != '.') report += '.';
  try {
    ConsoleWrite(report);
    ConsoleLineEnd();
  } catch (const EInOutError&) {
    // Standard output is gone: the report cannot be shown, and the exit code still tells.
  }
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return name + extension;
  return name.substr(0, dot) + extension;
}

unsigned UsableProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return 1;
  const int count = CPU_COUNT(&allowed);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

int CurrentProcessor() { return sched_getcpu(); }

void MoveOffProcessor(int processor) {
  if (processor < 0 || sched_getcpu() != processor) return;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return;
  cpu_set_t elsewhere = allowed;
  CPU_CLR(static_cast<std::size_t>(processor), &elsewhere);
  // Leaving the processor out of the set moves the thread at once; putting it back does not
  // move it back.
  if (sched_setaffinity(0, sizeof elsewhere, &elsewhere) == 0) {
    sched_setaffinity(0, sizeof allowed, &allowed);
  }
}

void PrefaultMemory(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // madvise takes whole pages: the range is widened to them, which only prefaults a little more.
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(pageSize - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(begin) + bytes;
  if (bytes > 0) madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  static_cast<void>(begin);
  static_cast<void>(bytes);
#endif
}

std::string FormatText(std::string_view format) {
  std::string text;
  text.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    text += format[i];
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') ++i;
  }
  return text;
}

}  // namespace adpcm
