// The stream's buffer, the record of open files and the end of a created file (Release and
// Discard), shared by every system; opening, the positional transfers and the single calls that
// end a file (close, remove, rename over, the record for the signals) are the system's
// (FileStream.cpp in linux/ and windows/, System.h).
#include "platform/FileStream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exceptions.h"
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

[[noreturn]] void RaiseReadError(SystemError error) {
  throw EReadError("Stream read error: " + SystemErrorText(error));
}

[[noreturn]] void RaiseWriteError(SystemError error) {
  throw EWriteError("Stream write error: " + SystemErrorText(error));
}

TFileStream::~TFileStream() { Discard(); }

// Closes the file; a created file that did not take its name goes with everything it held.
void TFileStream::Discard() noexcept {
  if (handle_ == NoHandle) return;
  CloseFile(std::exchange(handle_, NoHandle));
  ForgetOpenFile(volume_, file_);
  if (!tempName_.empty()) {
    RemoveFile(tempName_);
    ClearPendingTemporary();
    tempName_.clear();
  }
}

// Each way out leaves the created file either under its name, complete, or nowhere: a failed
// flush or close removes the temporary file, and so does a rename that fails. The handle is
// given up before the close, so a failing close is never followed by a second one in Discard.
void TFileStream::Release() {
  if (handle_ == NoHandle) return;
  try {
    FlushWrites();
  } catch (const EWriteError&) {
    Discard();
    throw;
  }
  const NativeHandle handle = std::exchange(handle_, NoHandle);
  ForgetOpenFile(volume_, file_);
  if (const std::optional<SystemError> failure = CloseFile(handle)) {
    if (!tempName_.empty()) RemoveFile(tempName_);
    ClearPendingTemporary();
    tempName_.clear();
    RaiseWriteError(*failure);
  }
  if (tempName_.empty()) return;
  // Every byte is written by now; what failed is giving the output its name (a directory put
  // there meanwhile, a directory with no room for one more entry, on Windows also a read-only
  // file or one another program holds open without delete sharing), which is creating the
  // output, reported as when its temporary file cannot be made.
  if (!RenameOver(tempName_, finalName_)) {
    RemoveFile(tempName_);
    ClearPendingTemporary();
    tempName_.clear();
    throw EFCreateError("Cannot create file " + finalName_);
  }
  ClearPendingTemporary();
  tempName_.clear();
}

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
