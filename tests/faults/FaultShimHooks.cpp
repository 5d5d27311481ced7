// The entry points the fault shim takes over. Each passes through to the next definition unless
// it is the chosen call of its family (FaultShim.h). The fortified variants are taken over too:
// a program built with _FORTIFY_SOURCE reaches __read_chk or __open_2 instead of read or open.
// Only these symbols leave the library; everything else is hidden.
#undef _FORTIFY_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdarg>

#include "FaultShim.h"

// Gives each hook C linkage and default visibility, so it stays exported from a library that hides
// everything else and the dynamic linker can bind the program's calls to it ahead of the C
// library.
#define FAULT_SHIM_EXPORT extern "C" __attribute__((visibility("default")))

using fault_shim::Family;
using fault_shim::FdCall;
using fault_shim::PathCall;
using fault_shim::Real;
using fault_shim::TransferCall;

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using CreatFn = int (*)(const char*, mode_t);
using ReadFn = ssize_t (*)(int, void*, std::size_t);
using PreadFn = ssize_t (*)(int, void*, std::size_t, off_t);
using Pread64Fn = ssize_t (*)(int, void*, std::size_t, off64_t);
using WriteFn = ssize_t (*)(int, const void*, std::size_t);
using PwriteFn = ssize_t (*)(int, const void*, std::size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, std::size_t, off64_t);
using FdFn = int (*)(int);
using RenameFn = int (*)(const char*, const char*);
using RenameAtFn = int (*)(int, const char*, int, const char*);
using RenameAt2Fn = int (*)(int, const char*, int, const char*, unsigned int);

// The mode argument exists only when the flags create a file.
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// Reads the variadic mode only when TakesMode says the flags create a file, and otherwise returns
// 0 without touching the list. Example: O_RDONLY gives 0, while O_WRONLY|O_CREAT reads the third
// argument as a mode_t.
mode_t ModeArgument(int flags, std::va_list arguments) {
  return TakesMode(flags) ? va_arg(arguments, mode_t) : 0;
}

// The name chooses both the real symbol and its cache slot. Index 4 is the '6' of "open64" but the
// terminating character of "open", so "open" uses slot 0 and "open64" slot 1, and each slot caches
// its own dlsym result. The mode is always passed on, and is 0 when nothing is created.
int OpenVia(const char* name, const char* path, int flags, mode_t mode) {
  static std::atomic<OpenFn> opens[2];
  const bool is64 = name[4] == '6';
  OpenFn real = Real(opens[is64 ? 1 : 0], name);
  return PathCall(Family::Open, path, flags, [&] { return real(path, flags, mode); });
}

// Follows the same scheme as OpenVia, with the test at index 6: "openat" has its terminator there,
// and "openat64" has its '6'.
int OpenAtVia(const char* name, int dirFd, const char* path, int flags, mode_t mode) {
  static std::atomic<OpenAtFn> opens[2];
  const bool is64 = name[6] == '6';
  OpenAtFn real = Real(opens[is64 ? 1 : 0], name);
  return PathCall(Family::Open, path, flags, [&] { return real(dirFd, path, flags, mode); });
}

// read and __read_chk share this one slot, so the real read is looked up once for both. The lambda
// takes n so that a Short fault can pass on half the count.
ssize_t ReadVia(int fd, void* buffer, std::size_t count) {
  static std::atomic<ReadFn> real;
  return TransferCall(Family::Read, fd, count,
                      [&](std::size_t n) { return Real(real, "read")(fd, buffer, n); });
}

// pread, pread64 and both checked forms all reach the real pread64. An off_t offset converts to
// off64_t on the way in.
ssize_t PreadVia(int fd, void* buffer, std::size_t count, off64_t offset) {
  static std::atomic<Pread64Fn> real;
  return TransferCall(Family::Pread, fd, count,
                      [&](std::size_t n) { return Real(real, "pread64")(fd, buffer, n, offset); });
}

// pwrite and pwrite64 share this path in the same way, and both reach the real pwrite64.
ssize_t PwriteVia(int fd, const void* buffer, std::size_t count, off64_t offset) {
  static std::atomic<Pwrite64Fn> real;
  return TransferCall(Family::Pwrite, fd, count,
                      [&](std::size_t n) { return Real(real, "pwrite64")(fd, buffer, n, offset); });
}

}  // namespace

// Ends the process when a checked call's count exceeds its buffer size, matching how the C
// library's own checked functions behave.
extern "C" [[noreturn]] void __chk_fail();

// The flags decide whether a mode was passed, so the argument list is read and closed before the
// hook goes on.
FAULT_SHIM_EXPORT int open(const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenVia("open", path, flags, mode);
}

FAULT_SHIM_EXPORT int open64(const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenVia("open64", path, flags, mode);
}

FAULT_SHIM_EXPORT int openat(int dirFd, const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenAtVia("openat", dirFd, path, flags, mode);
}

FAULT_SHIM_EXPORT int openat64(int dirFd, const char* path, int flags, ...) {
  std::va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return OpenAtVia("openat64", dirFd, path, flags, mode);
}

// The fortified opens carry no mode: they are only reached when the flags create nothing.
FAULT_SHIM_EXPORT int __open_2(const char* path, int flags) { return OpenVia("open", path, flags, 0); }
// Shares the open64 slot with open64 and passes mode 0.
FAULT_SHIM_EXPORT int __open64_2(const char* path, int flags) {
  return OpenVia("open64", path, flags, 0);
}
FAULT_SHIM_EXPORT int __openat_2(int dirFd, const char* path, int flags) {
  return OpenAtVia("openat", dirFd, path, flags, 0);
}
FAULT_SHIM_EXPORT int __openat64_2(int dirFd, const char* path, int flags) {
  return OpenAtVia("openat64", dirFd, path, flags, 0);
}

// creat is handled as open with O_WRONLY|O_CREAT|O_TRUNC. It therefore counts in the Open family,
// is logged on the output side and reaches the real open rather than a real creat.
FAULT_SHIM_EXPORT int creat(const char* path, mode_t mode) {
  return OpenVia("open", path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
FAULT_SHIM_EXPORT int creat64(const char* path, mode_t mode) {
  return OpenVia("open64", path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

FAULT_SHIM_EXPORT ssize_t read(int fd, void* buffer, std::size_t count) {
  return ReadVia(fd, buffer, count);
}
// The size check comes before ReadVia, so an oversized count aborts whether or not this call is
// the chosen one.
FAULT_SHIM_EXPORT ssize_t __read_chk(int fd, void* buffer, std::size_t count, std::size_t size) {
  if (count > size) __chk_fail();
  return ReadVia(fd, buffer, count);
}

FAULT_SHIM_EXPORT ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
  return PreadVia(fd, buffer, count, offset);
}
FAULT_SHIM_EXPORT ssize_t pread64(int fd, void* buffer, std::size_t count, off64_t offset) {
  return PreadVia(fd, buffer, count, offset);
}
// Makes the same size check as __read_chk before the shared pread path.
FAULT_SHIM_EXPORT ssize_t __pread_chk(int fd, void* buffer, std::size_t count, off_t offset,
                                      std::size_t size) {
  if (count > size) __chk_fail();
  return PreadVia(fd, buffer, count, offset);
}
FAULT_SHIM_EXPORT ssize_t __pread64_chk(int fd, void* buffer, std::size_t count, off64_t offset,
                                        std::size_t size) {
  if (count > size) __chk_fail();
  return PreadVia(fd, buffer, count, offset);
}

// Only write uses this slot, so it needs no helper. Descriptors 0, 1 and 2 pass straight through
// TransferCall without being counted.
FAULT_SHIM_EXPORT ssize_t write(int fd, const void* buffer, std::size_t count) {
  static std::atomic<WriteFn> real;
  return TransferCall(Family::Write, fd, count,
                      [&](std::size_t n) { return Real(real, "write")(fd, buffer, n); });
}

FAULT_SHIM_EXPORT ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
  return PwriteVia(fd, buffer, count, offset);
}
FAULT_SHIM_EXPORT ssize_t pwrite64(int fd, const void* buffer, std::size_t count, off64_t offset) {
  return PwriteVia(fd, buffer, count, offset);
}

// releasesFd is true, so on the chosen close the real close still runs. The descriptor is
// released, yet the caller sees -1 with the configured errno.
FAULT_SHIM_EXPORT int close(int fd) {
  static std::atomic<FdFn> real;
  return FdCall(Family::Close, fd, true, [&] { return Real(real, "close")(fd); });
}

// fsync and fdatasync both count in the Fsync family, so the at setting numbers their calls as one
// sequence. releasesFd is false: the chosen call never reaches the real function.
FAULT_SHIM_EXPORT int fsync(int fd) {
  static std::atomic<FdFn> real;
  return FdCall(Family::Fsync, fd, false, [&] { return Real(real, "fsync")(fd); });
}
FAULT_SHIM_EXPORT int fdatasync(int fd) {
  static std::atomic<FdFn> real;
  return FdCall(Family::Fsync, fd, false, [&] { return Real(real, "fdatasync")(fd); });
}

// A rename only ever publishes an output, so its fault is logged on the output side.
FAULT_SHIM_EXPORT int rename(const char* from, const char* to) {
  // Only the source path goes through EligiblePath and into the log, and the destination plays no
  // part. O_WRONLY makes LogFault put the fault on the output side.
  static std::atomic<RenameFn> real;
  return PathCall(Family::Rename, from, O_WRONLY, [&] { return Real(real, "rename")(from, to); });
}
FAULT_SHIM_EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static std::atomic<RenameAtFn> real;
  return PathCall(Family::Rename, from, O_WRONLY,
                  [&] { return Real(real, "renameat")(fromDir, from, toDir, to); });
}
// These flags belong to renameat2 and go straight to the real call. The O_WRONLY given to PathCall
// only picks the log side.
FAULT_SHIM_EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to,
                                unsigned int flags) {
  static std::atomic<RenameAt2Fn> real;
  return PathCall(Family::Rename, from, O_WRONLY,
                  [&] { return Real(real, "renameat2")(fromDir, from, toDir, to, flags); });
}
