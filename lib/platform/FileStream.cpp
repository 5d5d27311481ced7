// The stream's buffer and the record of open files, shared by every system; opening, the
// positional transfers and giving a created file its name are the system's (FileStream.cpp in
// posix/ and windows/).
#include "platform/FileStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/System.h"

namespace adpcm {

namespace {

// The files this process holds open, by volume and file number: creating one of them must fail,
// as it would where files are opened with share modes. Streams on several threads share the
// list (the library's callers may convert files on several at once), so it is guarded.
std::mutex openFilesLock;
std::vector<std::pair<std::uint64_t, std::uint64_t>> openFiles;  // guarded by openFilesLock

}  // namespace

bool IsOpenInThisProcess(std::uint64_t volume, std::uint64_t file) {
  const std::lock_guard lock(openFilesLock);
  return std::find(openFiles.begin(), openFiles.end(), std::pair{volume, file}) != openFiles.end();
}

void RememberOpenFile(std::uint64_t volume, std::uint64_t file) {
  const std::lock_guard lock(openFilesLock);
  openFiles.emplace_back(volume, file);
}

void ForgetOpenFile(std::uint64_t volume, std::uint64_t file) {
  const std::lock_guard lock(openFilesLock);
  const auto it = std::find(openFiles.begin(), openFiles.end(), std::pair{volume, file});
  if (it != openFiles.end()) openFiles.erase(it);
}

TFileStream::~TFileStream() { Discard(); }

void TFileStream::DropBuffer() {
  bufferFill_ = 0;
  writing_ = false;
}

void TFileStream::FlushWrites() {
  if (!writing_) return;
  const std::uint32_t held = bufferFill_;
  DropBuffer();
  if (held > 0) WriteAt(bufferStart_, buffer_.get(), held);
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
      const std::uint32_t n = ReadAt(position_, out + delivered, wanted);
      delivered += n;
      position_ += n;
      break;
    }
    bufferStart_ = position_;
    bufferFill_ = ReadAt(position_, buffer_.get(), StreamBufferSize);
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
    WriteAt(position_, bytes, count);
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

bool SameFile(const char* first, const char* second) {
  FileIdentity one{};
  FileIdentity other{};
  return IdentityOf(first, one) && IdentityOf(second, other) && one[0] == other[0] &&
         one[1] == other[1];
}

}  // namespace adpcm
