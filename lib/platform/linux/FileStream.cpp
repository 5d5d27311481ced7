// File streams on Linux: opening, positional transfers, and the single calls that end a file
// (System.h); the order of those calls is shared (../FileStream.cpp).
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TemporaryName.h"
#include "platform/System.h"

namespace adpcm {

namespace {

// A descriptor, as the stream holds it (NativeHandle.h).
int Descriptor(NativeHandle handle) { return static_cast<int>(handle); }

// errno, as the shared failures take it: a positive int.
SystemError LastError() { return static_cast<SystemError>(errno); }

// Writes all bytes at offset, going on after short and interrupted writes. A write that takes
// nothing is a device that has no room left.
void WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseWriteError(LastError());
    if (n == 0) RaiseWriteError(SystemError{ENOSPC});
    bytes += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

// Reads up to count bytes at offset; fewer only at the end of the file.
std::size_t ReadFileAt(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseReadError(LastError());
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
  int fd = -1;
  do {
    fd = open(name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The temporary file that a signal must not leave behind. A fixed buffer, so the handler can
// read it without allocating. Only a program watches the signals, with one created file open at
// a time; the threads of a library caller never touch it.
std::atomic<bool> signalsWatched{false};
constexpr std::size_t PendingNameSize = 4096;
char pendingTemporary[PendingNameSize];
volatile std::sig_atomic_t pendingSet = 0;

// A signal handler with C linkage, kept to this file.
extern "C" {
static void RemovePendingAndRaise(int signalNumber) {
  if (pendingSet != 0) unlink(pendingTemporary);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}
}

}  // namespace

std::string SystemErrorText(SystemError error) { return std::strerror(static_cast<int>(error)); }

// Linux closes the descriptor even when close is interrupted, so EINTR is no failure and the call
// is never repeated (a repeat could close a descriptor another thread has just been given).
std::optional<SystemError> CloseFile(NativeHandle handle) noexcept {
  if (close(Descriptor(handle)) != 0 && errno != EINTR) return LastError();
  return std::nullopt;
}

// unlink removes a link itself.
void RemoveFile(const std::string& name) { unlink(name.c_str()); }

// rename replaces a link at to itself, and takes the name in one step: the name holds the old
// file or the new one, never a part.
bool RenameOver(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

// A name too long for the buffer is not recorded, and the one before it is forgotten first: the
// handler then removes nothing rather than the wrong file.
void RecordPendingTemporary(const std::string& name) {
  if (!signalsWatched.load(std::memory_order_relaxed)) return;
  pendingSet = 0;
  if (name.size() >= PendingNameSize) return;
  std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
  pendingSet = 1;
}

void ClearPendingTemporary() noexcept {
  if (signalsWatched.load(std::memory_order_relaxed)) pendingSet = 0;
}

void RemoveTemporaryFilesOnSignals() {
  signalsWatched.store(true, std::memory_order_relaxed);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    // A signal that the starting process ignores stays ignored: that is how nohup keeps a run
    // alive past a logout, and how a shell keeps Ctrl+C from its background jobs.
    struct sigaction inherited {};
    if (sigaction(signalNumber, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction watch {};
    watch.sa_handler = RemovePendingAndRaise;
    sigemptyset(&watch.sa_mask);
    watch.sa_flags = SA_RESTART;
    sigaction(signalNumber, &watch, nullptr);
  }
}

TFileStream::TFileStream(const std::string& fileName, FileMode mode)
    : buffer_(std::make_unique<std::uint8_t[]>(StreamBufferSize)) {
  struct stat info {};
  if (mode == FileMode::Create) {
    // What the name holds now is checked before anything is created: the file being read (under
    // any of its names), a directory, a file this user may not write, and a device, pipe or
    // socket (which a rename would silently replace) are refused. A link itself is no obstacle:
    // it is the name that gets replaced.
    //
    // A name the system cannot look up at all (longer than the file system allows, or under a
    // path part that is no directory) could never take the output either; it is refused here
    // rather than after the whole conversion, when the rename would fail. Only a name that does
    // not exist yet, or a link (dangling or looping), which is replaced, passes on.
    struct stat named {};
    const bool nameIsLink = lstat(fileName.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
    const bool nameExists = stat(fileName.c_str(), &info) == 0;
    if (!nameExists && errno != ENOENT && !nameIsLink) {
      throw EFCreateError("Cannot create file " + fileName);
    }
    if (nameExists &&
        (IsOpenInThisProcess(info.st_dev, info.st_ino) || S_ISDIR(info.st_mode) ||
         (!nameIsLink && !S_ISREG(info.st_mode)) ||
         (access(fileName.c_str(), W_OK) != 0 && errno != ENOENT))) {
      throw EFCreateError("Cannot create file " + fileName);
    }
    // A replaced output keeps its permission bits (a private 0600 file stays private), as an
    // editor's save does; a new output gets 0666 less the umask. A link at the name is replaced
    // like a new name: the link has no bits of its own, and its target is another file, which
    // stays as it is, so the target's mode says nothing about who may read the new output.
    // Only the nine permission bits pass on: set-id and sticky bits mean nothing on audio. The
    // temporary file is created with the kept bits, so it is never readable by more users than
    // the output it replaces, not even before the fchmod that undoes the umask.
    const bool keepsMode = nameExists && !nameIsLink;
    const mode_t keptMode = keepsMode ? info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO) : 0666;
    constexpr unsigned Attempts = 64;
    int fd = -1;
    for (unsigned attempt = 0; attempt < Attempts && fd < 0; ++attempt) {
      tempName_ = TemporaryNameFor(fileName, attempt);
      fd = OpenRetrying(tempName_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        keptMode);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0 || fstat(fd, &info) != 0 || (keepsMode && fchmod(fd, keptMode) != 0)) {
      if (fd >= 0) {
        close(fd);
        unlink(tempName_.c_str());
      }
      throw EFCreateError("Cannot create file " + fileName);
    }
    handle_ = fd;
    finalName_ = fileName;
    RecordPendingTemporary(tempName_);
  } else {
    // Never waits on open (a pipe without a writer would block it); a regular file is then read
    // in the ordinary blocking way.
    const int fd = OpenRetrying(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      if (fd >= 0) close(fd);
      throw EFOpenError("Cannot open file " + fileName);
    }
    handle_ = fd;
  }
  volume_ = info.st_dev;
  file_ = info.st_ino;
  RememberOpenFile(volume_, file_);
}

std::uint32_t TFileStream::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) const {
  return static_cast<std::uint32_t>(ReadFileAt(Descriptor(handle_), static_cast<std::uint8_t*>(buffer), count, offset));
}

void TFileStream::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count) const {
  WriteAllAt(Descriptor(handle_), static_cast<const std::uint8_t*>(buffer), count, offset);
}

std::uint64_t TFileStream::Size() {
  struct stat info {};
  std::uint64_t size = 0;
  if (fstat(Descriptor(handle_), &info) == 0) size = static_cast<std::uint64_t>(info.st_size);
  if (writing_) size = std::max(size, bufferStart_ + bufferFill_);
  return size;
}

}  // namespace adpcm
