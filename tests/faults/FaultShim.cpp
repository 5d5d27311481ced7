// FaultShim: a preloaded library that makes one chosen file call fail, so that tests can watch the
// programs meet failures a healthy disk never shows (a failing device, a full disk, a signal that
// interrupts a call, a device that takes only part of a write).
//
// Controlled by the environment, read once at the first hooked call:
//   FAULT_CALL        open | read | pread | write | pwrite | close | rename | fsync: the family
//   FAULT_AT          N: the N-th eligible call of that family (1-based) is the one that fails
//   FAULT_KIND        EIO | ENOSPC | EINTR: return -1 with that errno
//                     short: transfer half the bytes (at least one) - read and write families only
//                     zero:  return 0 without transferring - read and write families only
//                     pause: wait until FAULT_RELEASE_FILE exists, then make the call in full -
//                            read and write families only; the log line is written as the wait
//                            begins, so a test knows the program stands inside the call (with
//                            its output's temporary file made) and can signal it there
//   FAULT_COUNT_FILE  at exit, one line "family count" per family: the eligible calls made
//   FAULT_RELEASE_FILE  the file whose creation ends a pause
//   FAULT_LOG_FILE    one line appended per injected fault:
//                     "family number kind fd=N side=in|out path=P" (side out: the descriptor or
//                     the open can write or create; a rename is always out)
//
// Eligible calls: on a descriptor >= 3, so the standard streams stay untouched, and for open and
// rename a path outside /proc, /sys, /dev, /etc, /usr and /lib*, so the loader, the C library and
// a sanitizer runtime stay untouched. A family gathers every entry point glibc offers for it
// (FaultShimHooks.cpp), counted together, since which one a program reaches depends on headers,
// flags and the sanitizer runtime in between.
//
// A bad setting ends the program at once with exit code 125, so a mistyped test cannot pass
// silently. The hooks allocate nothing; the real functions are found lazily with
// dlsym(RTLD_NEXT), and the shim's own files are written with raw system calls so that they never
// pass through a hook or need one resolved.
#include "FaultShim.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fault_shim {
namespace {

constexpr const char* FamilyNames[FamilyCount] = {"open",   "read",  "pread",  "write",
                                                  "pwrite", "close", "rename", "fsync"};
static_assert(sizeof FamilyNames / sizeof FamilyNames[0] == FamilyCount);

constexpr int BadSettingExit = 125;
constexpr std::size_t PathCapacity = 4096;
constexpr std::size_t LineCapacity = PathCapacity + 256;  // a path plus the other fields

Settings settings;
std::atomic<bool> settingsRead{false};
std::atomic<std::uint64_t> counts[FamilyCount];

void RawWrite(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const long n = syscall(SYS_write, fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Appends text to a file with raw calls; nothing is reported when it cannot be opened.
void RawAppend(const char* file, const char* text, std::size_t length, int extraFlags) {
  const long fd = syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags,
                          0666);
  if (fd < 0) return;
  RawWrite(static_cast<int>(fd), text, length);
  syscall(SYS_close, fd);
}

// A fixed-size text line built without allocation; text beyond the capacity is cut off.
struct Line {
  char text[LineCapacity];
  std::size_t length = 0;
  void Add(const char* part) {
    while (part != nullptr && *part != '\0' && length < LineCapacity) text[length++] = *part++;
  }
  void AddNumber(std::uint64_t value) {
    char digits[24];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (n > 0 && length < LineCapacity) text[length++] = digits[--n];
  }
};

bool IsTransfer(Family family) {
  return family == Family::Read || family == Family::Pread || family == Family::Write ||
         family == Family::Pwrite;
}

void ParseKind(const char* kind) {
  if (kind == nullptr) BadSetting("FAULT_KIND", kind);
  if (std::strcmp(kind, "EIO") == 0) {
    settings.error = EIO;
  } else if (std::strcmp(kind, "ENOSPC") == 0) {
    settings.error = ENOSPC;
  } else if (std::strcmp(kind, "EINTR") == 0) {
    settings.error = EINTR;
  } else if (std::strcmp(kind, "short") == 0 && IsTransfer(settings.family)) {
    settings.kind = Kind::Short;
  } else if (std::strcmp(kind, "zero") == 0 && IsTransfer(settings.family)) {
    settings.kind = Kind::Zero;
  } else if (std::strcmp(kind, "pause") == 0 && IsTransfer(settings.family)) {
    settings.kind = Kind::Pause;
    if (settings.releaseFile == nullptr || *settings.releaseFile == '\0') {
      BadSetting("FAULT_RELEASE_FILE for FAULT_KIND", kind);
    }
  } else {
    BadSetting("FAULT_KIND for this FAULT_CALL", kind);
  }
}

// Thread-agnostic: the programs are single-threaded, and a second reader would only repeat the
// same parse of the same environment.
void ReadSettings() {
  if (settingsRead.load(std::memory_order_acquire)) return;
  settings.countFile = std::getenv("FAULT_COUNT_FILE");
  settings.logFile = std::getenv("FAULT_LOG_FILE");
  settings.releaseFile = std::getenv("FAULT_RELEASE_FILE");
  const char* call = std::getenv("FAULT_CALL");
  if (call != nullptr && *call != '\0') {
    for (std::size_t i = 0; i < FamilyCount; ++i) {
      if (std::strcmp(call, FamilyNames[i]) == 0) settings.family = static_cast<Family>(i);
    }
    if (settings.family == Family::None) BadSetting("FAULT_CALL", call);
    const char* at = std::getenv("FAULT_AT");
    char* end = nullptr;
    settings.at = at == nullptr ? 0 : std::strtoull(at, &end, 10);
    if (at == nullptr || *at == '\0' || *end != '\0' || settings.at == 0) BadSetting("FAULT_AT", at);
    ParseKind(std::getenv("FAULT_KIND"));
  }
  settingsRead.store(true, std::memory_order_release);
}

bool UnderTree(const char* path, const char* tree) {
  const std::size_t n = std::strlen(tree);
  return std::strncmp(path, tree, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

// Writes the counts when the program ends normally; a crash leaves no count file, which the
// matrix treats as a failed clean run.
__attribute__((destructor)) void WriteCounts() {
  ReadSettings();
  if (settings.countFile == nullptr) return;
  Line line;
  for (std::size_t i = 0; i < FamilyCount; ++i) {
    line.Add(FamilyNames[i]);
    line.Add(" ");
    line.AddNumber(counts[i].load(std::memory_order_relaxed));
    line.Add("\n");
  }
  RawAppend(settings.countFile, line.text, line.length, O_TRUNC);
}

}  // namespace

const Settings& CurrentSettings() {
  ReadSettings();
  return settings;
}

bool Strikes(Family family) {
  ReadSettings();
  const std::uint64_t number =
      counts[static_cast<std::size_t>(family)].fetch_add(1, std::memory_order_relaxed) + 1;
  return settings.family == family && number == settings.at;
}

std::uint64_t CountOf(Family family) {
  return counts[static_cast<std::size_t>(family)].load(std::memory_order_relaxed);
}

bool EligiblePath(const char* path) {
  if (path == nullptr) return false;
  constexpr const char* SystemTrees[] = {"/proc", "/sys",  "/dev",  "/etc",  "/usr",
                                         "/lib",  "/lib32", "/lib64", "/libx32"};
  for (const char* tree : SystemTrees) {
    if (UnderTree(path, tree)) return false;
  }
  return true;
}

// Written before the fault takes effect, so that a crash which follows still leaves the line.
void LogFault(Family family, int fd, const char* path, int flags) {
  if (settings.logFile == nullptr) return;
  const bool canWrite = (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0;
  Line line;
  line.Add(FamilyNames[static_cast<std::size_t>(family)]);
  line.Add(" ");
  line.AddNumber(CountOf(family));
  line.Add(" ");
  line.Add(std::getenv("FAULT_KIND"));
  line.Add(" fd=");
  line.AddNumber(static_cast<std::uint64_t>(fd < 0 ? 0 : fd));
  line.Add(canWrite ? " side=out path=" : " side=in path=");
  line.Add(path);
  line.Add("\n");
  RawAppend(settings.logFile, line.text, line.length, O_APPEND);
}

void LogFdFault(Family family, int fd) {
  Line link;
  link.Add("/proc/self/fd/");
  link.AddNumber(static_cast<std::uint64_t>(fd));
  link.text[link.length] = '\0';
  char path[PathCapacity] = "?";
  // readlinkat, not readlink: AArch64 has only the former, as it has openat and no open.
  const long n = syscall(SYS_readlinkat, AT_FDCWD, link.text, path, sizeof path - 1);
  if (n > 0) path[n] = '\0';
  const long flags = syscall(SYS_fcntl, fd, F_GETFL);
  LogFault(family, fd, path, flags < 0 ? O_RDONLY : static_cast<int>(flags));
}

void WaitForRelease() {
  constexpr timespec Poll{0, 10'000'000};
  while (syscall(SYS_faccessat, AT_FDCWD, settings.releaseFile, F_OK, 0) != 0) {
    // The C library's sleep, not the raw system call: a sanitizer run-time that holds a signal
    // back until the program enters a call it knows (ThreadSanitizer) delivers it here, as the
    // paused write itself would. An interrupted sleep only polls again sooner.
    nanosleep(&Poll, nullptr);
  }
}

void BadSetting(const char* what, const char* value) {
  constexpr const char Prefix[] = "fault shim: bad ";
  RawWrite(STDERR_FILENO, Prefix, sizeof Prefix - 1);
  RawWrite(STDERR_FILENO, what, std::strlen(what));
  RawWrite(STDERR_FILENO, ": ", 2);
  if (value != nullptr) RawWrite(STDERR_FILENO, value, std::strlen(value));
  RawWrite(STDERR_FILENO, "\n", 1);
  _exit(BadSettingExit);
}

}  // namespace fault_shim
