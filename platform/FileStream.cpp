#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"

namespace {

constexpr std::uint32_t StreamBufferSize = 64 * 1024;

// The files this process holds open, by device and inode: creating one of them must fail, as
// it would where files are opened with share modes.
std::vector<std::pair<std::uint64_t, std::uint64_t>> openFiles;

bool IsOpenInThisProcess(std::uint64_t device, std::uint64_t inode) {
  return std::find(openFiles.begin(), openFiles.end(), std::pair{device, inode}) != openFiles.end();
}

void Forget(std::uint64_t device, std::uint64_t inode) {
  const auto it = std::find(openFiles.begin(), openFiles.end(), std::pair{device, inode});
  if (it != openFiles.end()) openFiles.erase(it);
}

// Writes all bytes at offset; false when the device refuses or takes nothing (a full disk).
bool WriteAllAt(int fd, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    const ssize_t n = pwrite(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

// Reads up to count bytes at offset; fewer only at the end of the file.
std::size_t ReadAt(int fd, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, FileMode mode)
    : buffer_(std::make_unique<std::uint8_t[]>(StreamBufferSize)) {
  struct stat info {};
  if (mode == FileMode::Create) {
    if (stat(fileName.c_str(), &info) == 0 && IsOpenInThisProcess(info.st_dev, info.st_ino)) {
      throw EFCreateError("Cannot create file " + fileName);
    }
    fd_ = open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0 || fstat(fd_, &info) != 0) {
      if (fd_ >= 0) close(fd_);
      throw EFCreateError("Cannot create file " + fileName);
    }
  } else {
    fd_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    // A directory is not a file to read, even where the system lets it be opened.
    if (fd_ < 0 || fstat(fd_, &info) != 0 || S_ISDIR(info.st_mode)) {
      if (fd_ >= 0) close(fd_);
      throw EFOpenError("Cannot open file " + fileName);
    }
  }
  device_ = info.st_dev;
  inode_ = info.st_ino;
  openFiles.emplace_back(device_, inode_);
}

TFileStream::~TFileStream() {
  if (fd_ < 0) return;
  // Bytes written before an unhandled failure still reach the file, as unbuffered writes would.
  if (writing_ && bufferFill_ > 0) WriteAllAt(fd_, buffer_.get(), bufferFill_, bufferStart_);
  close(fd_);
  Forget(device_, inode_);
}

void TFileStream::DropBuffer() {
  bufferFill_ = 0;
  writing_ = false;
}

void TFileStream::FlushWrites() {
  if (!writing_) return;
  const std::uint32_t held = bufferFill_;
  DropBuffer();
  if (held > 0 && !WriteAllAt(fd_, buffer_.get(), held, bufferStart_)) {
    throw EWriteError("Stream write error");
  }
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
      const std::size_t n = ReadAt(fd_, out + delivered, wanted, position_);
      delivered += static_cast<std::uint32_t>(n);
      position_ += n;
      break;
    }
    bufferStart_ = position_;
    bufferFill_ = static_cast<std::uint32_t>(ReadAt(fd_, buffer_.get(), StreamBufferSize, position_));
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
    if (!WriteAllAt(fd_, bytes, count, position_)) throw EWriteError("Stream write error");
  } else {
    std::memcpy(buffer_.get() + bufferFill_, bytes, count);
    bufferFill_ += count;
  }
  position_ += count;
  return count;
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
  FlushWrites();
  const int fd = std::exchange(fd_, -1);
  Forget(device_, inode_);
  if (close(fd) != 0 && errno != EINTR) throw EWriteError("Stream write error");
}
