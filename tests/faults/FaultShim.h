// The inner parts of the fault shim shared by its hooks: the settings, the count of eligible calls
// per family, the fault log, and the lazy lookup of the real functions. See FaultShim.cpp for the
// environment that controls it.
#pragma once

#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace fault_shim {

enum class Family : std::uint8_t { Open, Read, Pread, Write, Pwrite, Close, Rename, Fsync, None };
constexpr std::size_t FamilyCount = static_cast<std::size_t>(Family::None);

enum class Kind : std::uint8_t { Errno, Short, Zero, Pause };

constexpr int FirstEligibleFd = 3;  // 0, 1 and 2 are the console

struct Settings {
  Family family = Family::None;
  std::uint64_t at = 0;  // 1-based number of the eligible call that fails
  Kind kind = Kind::Errno;
  int error = 0;  // the errno of Kind::Errno
  const char* countFile = nullptr;
  const char* logFile = nullptr;
  const char* releaseFile = nullptr;  // Kind::Pause: the call goes on once this file exists
};

const Settings& CurrentSettings();

// Counts an eligible call of family; true when it is the one to fail.
bool Strikes(Family family);
std::uint64_t CountOf(Family family);

// False for the system trees that the loader, the C library and sanitizer runtimes read.
bool EligiblePath(const char* path);

// One line in the fault log; flags decide the side (out when they allow writing or creating).
void LogFault(Family family, int fd, const char* path, int flags);
// The same for a descriptor: its path and open flags are looked up.
void LogFdFault(Family family, int fd);

[[noreturn]] void BadSetting(const char* what, const char* value);

// Kind::Pause: returns once the release file exists.
void WaitForRelease();

// The next definition of name after the shim (the C library, or a sanitizer runtime before it).
template <typename Fn>
Fn Real(std::atomic<Fn>& slot, const char* name) {
  Fn fn = slot.load(std::memory_order_acquire);
  if (fn == nullptr) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (symbol == nullptr) BadSetting("dlsym(RTLD_NEXT) for", name);
    fn = reinterpret_cast<Fn>(symbol);
    slot.store(fn, std::memory_order_release);
  }
  return fn;
}

// The common path of the read and write families; transfer(n) makes the real call for n bytes.
template <typename Transfer>
ssize_t TransferCall(Family family, int fd, std::size_t count, Transfer transfer) {
  if (fd < FirstEligibleFd || !Strikes(family)) return transfer(count);
  LogFdFault(family, fd);
  const Settings& s = CurrentSettings();
  switch (s.kind) {
    case Kind::Short:
      return transfer(count > 1 ? count / 2 : count);
    case Kind::Zero:
      return 0;
    case Kind::Pause:
      WaitForRelease();
      return transfer(count);
    case Kind::Errno:
      break;
  }
  errno = s.error;
  return -1;
}

// The common path of calls that name a file (open, rename); call() makes the real call.
template <typename Call>
int PathCall(Family family, const char* path, int flags, Call call) {
  if (!EligiblePath(path) || !Strikes(family)) return call();
  LogFault(family, -1, path, flags);
  errno = CurrentSettings().error;
  return -1;
}

// The common path of calls on a descriptor that transfer nothing (close, fsync). Linux releases
// the descriptor whatever close returns, so a failing close still closes first (releasesFd).
template <typename Call>
int FdCall(Family family, int fd, bool releasesFd, Call call) {
  if (fd < FirstEligibleFd || !Strikes(family)) return call();
  LogFdFault(family, fd);
  if (releasesFd) call();
  errno = CurrentSettings().error;
  return -1;
}

}  // namespace fault_shim
