#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/TemporaryName.h"
#include "platform/WrittenOutputs.h"

namespace adpcm {

namespace {

constexpr std::uint32_t StreamBufferSize = 64 * 1024;

// The files this process holds open, by device and inode: creating one of them must fail, as
// it would where files are opened with share modes. Streams on several threads share the list
// (the library's callers may convert files on several at once), so it is guarded.
std::mutex openFilesLock;
std::vector<std::pair<std::uint64_t, std::uint64_t>> openFiles;  // guarded by openFilesLock

bool IsOpenInThisProcess(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard lock(openFilesLock);
  return std::find(openFiles.begin(), openFiles.end(), std::pair{device, inode}) != openFiles.end();
}

void Remember(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard lock(openFilesLock);
  openFiles.emplace_back(device, inode);
}

void Forget(std::uint64_t device, std::uint64_t inode) {
  const std::lock_guard lock(openFilesLock);
  const auto it = std::find(openFiles.begin(), openFiles.end(), std::pair{device, inode});
  if (it != openFiles.end()) openFiles.erase(it);
}

// The outputs that this run has released are recorded apart (WrittenOutputs.h).

std::string WithReason(const char* what, int error) {
  return std::string(what) + ": " + std::strerror(error);
}

[[noreturn]] void RaiseWriteError(int error) { throw EWriteError(WithReason("Stream write error", error)); }

// Writes all bytes at offset, going on after short and interrupted writes. A write that takes
// nothing is a device that has no room left.
void WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseWriteError(errno);
    if (n == 0) RaiseWriteError(ENOSPC);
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
    if (n < 0) throw EReadError(WithReason("Stream read error", errno));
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

void SetPending(const std::string& name) {
  if (!signalsWatched.load(std::memory_order_relaxed)) return;
  pendingSet = 0;
  if (name.size() >= PendingNameSize) return;
  std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
  pendingSet = 1;
}
void ClearPending() { if (signalsWatched.load(std::memory_order_relaxed)) pendingSet = 0; }

// A signal handler with C linkage, kept to this file.
extern "C" {
static void RemovePendingAndRaise(int signalNumber) {
  if (pendingSet != 0) unlink(pendingTemporary);
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}
}

}  // namespace

void RemoveTemporaryFilesOnSignals() {
  signalsWatched.store(true, std::memory_order_relaxed);
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    std::signal(signalNumber, RemovePendingAndRaise);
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
    constexpr unsigned Attempts = 64;
    for (unsigned attempt = 0; attempt < Attempts && fd_ < 0; ++attempt) {
      tempName_ = TemporaryNameFor(fileName, attempt);
      fd_ = OpenRetrying(tempName_.c_str(),
                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0 || fstat(fd_, &info) != 0) {
      if (fd_ >= 0) {
        close(fd_);
        unlink(tempName_.c_str());
      }
      fd_ = -1;
      throw EFCreateError("Cannot create file " + fileName);
    }
    finalName_ = fileName;
    SetPending(tempName_);
  } else {
    // Never waits on open (a pipe without a writer would block it); a regular file is then read
    // in the ordinary blocking way.
    fd_ = OpenRetrying(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 || fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode) ||
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK) != 0) {
      if (fd_ >= 0) close(fd_);
      throw EFOpenError("Cannot open file " + fileName);
    }
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  Remember(device_, inode_);
}

TFileStream::~TFileStream() { Discard(); }

// Closes the file; a created file that did not take its name goes with everything it held.
void TFileStream::Discard() noexcept {
  if (fd_ < 0) return;
  close(std::exchange(fd_, -1));
  Forget(device_, inode_);
  if (!tempName_.empty()) {
    unlink(tempName_.c_str());
    ClearPending();
    tempName_.clear();
  }
}

void TFileStream::DropBuffer() {
  bufferFill_ = 0;
  writing_ = false;
}

void TFileStream::FlushWrites() {
  if (!writing_) return;
  const std::uint32_t held = bufferFill_;
  DropBuffer();
  if (held > 0) WriteAllAt(fd_, buffer_.get(), held, bufferStart_);
}

std::uint32_t TFileStream::Read(void* buffer, std::uint32_t count) {
  FlushWrites();
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::uint32_t delivered = 0;
  while (delivered < count) {
    const std::uint32_t wanted = count - delivered;
    if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
      const auto offset = static_cast<std::uint32_t>(position_ - bufferStart_);
      const std::uint32_t part = std::min(wanted, bufferFill_ - offset);
      std::memcpy(out + delivered, buffer_.get() + offset, part);
      delivered += part;
      position_ += part;
      continue;
    }
    if (wanted >= StreamBufferSize) {
      // A large read goes straight to the caller; buffering it would only add a copy.
      const std::size_t n = ReadFileAt(fd_, out + delivered, wanted, position_);
      delivered += static_cast<std::uint32_t>(n);
      position_ += n;
      break;
    }
    bufferStart_ = position_;
    bufferFill_ = static_cast<std::uint32_t>(ReadFileAt(fd_, buffer_.get(), StreamBufferSize, position_));
    if (bufferFill_ == 0) break;  // at or past the end of the file
  }
  return delivered;
}

std::uint32_t TFileStream::Write(const void* buffer, std::uint32_t count) {
  if (count == 0) return 0;
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  if (writing_ && position_ != bufferStart_ + bufferFill_) FlushWrites();
  if (!writing_) {
    DropBuffer();
    writing_ = true;
    bufferStart_ = position_;
  }
  if (bufferFill_ + static_cast<std::uint64_t>(count) > StreamBufferSize) {
    FlushWrites();
    writing_ = true;
    bufferStart_ = position_;
  }
  if (count >= StreamBufferSize) {
    DropBuffer();
    WriteAllAt(fd_, bytes, count, position_);
  } else {
    std::memcpy(buffer_.get() + bufferFill_, bytes, count);
    bufferFill_ += count;
  }
  position_ += count;
  return count;
}

std::uint32_t TFileStream::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) const {
  return static_cast<std::uint32_t>(ReadFileAt(fd_, static_cast<std::uint8_t*>(buffer), count, offset));
}

void TFileStream::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count) const {
  WriteAllAt(fd_, static_cast<const std::uint8_t*>(buffer), count, offset);
}

std::uint64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<std::int64_t>(position_);
  if (origin == SeekOrigin::End) base = static_cast<std::int64_t>(Size());
  // A position before the start of the file does not exist; the stream stays where it is.
  if (offset < 0 && base + offset < 0) return position_;
  position_ = static_cast<std::uint64_t>(base + offset);
  return position_;
}

std::uint64_t TFileStream::Size() {
  struct stat info {};
  std::uint64_t size = 0;
  if (fstat(fd_, &info) == 0) size = static_cast<std::uint64_t>(info.st_size);
  if (writing_) size = std::max(size, bufferStart_ + bufferFill_);
  return size;
}

void TFileStream::Release() {
  if (fd_ < 0) return;
  try {
    FlushWrites();
  } catch (const EWriteError&) {
    Discard();
    throw;
  }
  const int fd = std::exchange(fd_, -1);
  Forget(device_, inode_);
  // Linux closes the descriptor even when close is interrupted, so EINTR is no failure and the
  // call is never repeated.
  if (close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    fd_ = -1;
    if (!tempName_.empty()) unlink(tempName_.c_str());
    ClearPending();
    tempName_.clear();
    RaiseWriteError(error);
  }
  if (tempName_.empty()) return;
  // Every byte is written by now; what failed is giving the output its name (a directory put
  // there meanwhile, a directory with no room for one more entry), which is creating the output,
  // reported as when its temporary file cannot be made.
  if (rename(tempName_.c_str(), finalName_.c_str()) != 0) {
    unlink(tempName_.c_str());
    ClearPending();
    tempName_.clear();
    throw EFCreateError("Cannot create file " + finalName_);
  }
  ClearPending();
  tempName_.clear();
  RememberWrittenOutput(finalName_);
}

bool SameFile(const char* first, const char* second) {
  struct stat one {};
  struct stat other {};
  return stat(first, &one) == 0 && stat(second, &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

}  // namespace adpcm
