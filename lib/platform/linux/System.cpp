// The system services of the library's run-time layer on POSIX systems. A program's start-up is
// the programs' own (programs/system/linux/System.cpp): a library installs nothing at its
// callers' start.
#include "platform/Platform.h"

#include <sys/stat.h>
#include <sched.h>
#include <time.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/AddressWait.h"
#include "platform/System.h"

namespace adpcm {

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

std::size_t DirectoryPartLength(std::string_view name) {
  const auto slash = name.find_last_of('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

std::size_t NameLimitIn(const std::string& directory) {
  const long nameMax = pathconf(directory.empty() ? "." : directory.c_str(), _PC_NAME_MAX);
  return nameMax < 0 ? 0 : static_cast<std::size_t>(nameMax);
}

std::uint64_t UniqueSeed() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_nsec) * 2654435761u +
         static_cast<std::uint64_t>(getpid()) * 40503u;
}

void WaitWhileEquals(const std::atomic<std::uint64_t>& word, std::uint64_t seen) {
  word.wait(seen, std::memory_order_acquire);
}

void WakeAllWaiting(std::atomic<std::uint64_t>& word) { word.notify_all(); }

bool IdentityOf(const std::string& name, FileIdentity& identity) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return false;
  identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
              static_cast<std::uint64_t>(info.st_ctim.tv_sec),
              static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
  return true;
}

}  // namespace adpcm
