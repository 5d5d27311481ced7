// File streams on Windows: opening, positional transfers, and the single calls that end a file
// (System.h); the order of those calls is shared (../FileStream.cpp).
#include "platform/FileStream.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/System.h"
#include "platform/TemporaryName.h"
#include "platform/windows/WideText.h"

namespace adpcm {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// GetLastError(), as the shared failures take it.
SystemError LastError() { return static_cast<SystemError>(GetLastError()); }

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Writes all bytes at offset, going on after short writes. The offset travels in the OVERLAPPED
// of each call, never in the handle's own file pointer, so threads writing other ranges of the
// same file at once cannot move each other's writes. A write that takes nothing is a device
// that has no room left.
void WriteAllAt(HANDLE file, const std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  while (count > 0) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    const auto part = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (!WriteFile(file, bytes, part, &written, &at)) RaiseWriteError(LastError());
    if (written == 0) RaiseWriteError(SystemError{ERROR_DISK_FULL});
    bytes += written;
    count -= written;
    offset += written;
  }
}

// Reads up to count bytes at offset, the same way; fewer only at the end of the file.
std::size_t ReadFileAt(HANDLE file, std::uint8_t* bytes, std::size_t count, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at = At(offset + done);
    DWORD read = 0;
    const auto part = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
    if (!ReadFile(file, bytes + done, part, &read, &at)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      RaiseReadError(static_cast<SystemError>(error));
    }
    if (read == 0) break;
    done += read;
  }
  return done;
}

// The temporary file that Ctrl+C, Ctrl+Break or closing the console must not leave behind. A
// fixed buffer, so the handler, which the system runs on a thread of its own while the program
// goes on, reads it without allocating. Only a program watches, with one created file open at a
// time; the threads of a library caller never touch it.
std::atomic<bool> controlWatched{false};
constexpr std::size_t PendingNameUnits = 32768;
wchar_t pendingTemporary[PendingNameUnits];
std::atomic<bool> pendingSet{false};

// The file is open with delete sharing, so it can go while the conversion still writes it: the
// name goes at once and the bytes when the process ends, which the default handler after this
// one does.
BOOL WINAPI RemovePendingOnControl(DWORD) {
  if (pendingSet.load()) DeleteFileW(pendingTemporary);
  return FALSE;
}

struct FileFacts {
  bool regular = false;    // a file on a disk, not a directory or a device
  bool directory = false;
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
};

bool FactsOf(HANDLE handle, FileFacts& facts) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  facts.directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.regular = !facts.directory && GetFileType(handle) == FILE_TYPE_DISK;
  facts.volume = info.dwVolumeSerialNumber;
  facts.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// The checks on what an output's name holds now, before anything is created: the file being
// read (under any of its names, links followed), a directory or a link to one, a device, a
// read-only file or one this user may not write (a link itself is no obstacle: it is the name
// that gets replaced) are refused, and so is a name the system cannot look up at all (longer
// than it allows, or under a path part that is no directory), which could never take the output.
bool MayCreate(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  const HANDLE reached = CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (reached == INVALID_HANDLE_VALUE) return link;  // a dangling link is replaced
  FileFacts facts;
  const bool known = FactsOf(reached, facts);
  CloseHandle(reached);
  if (!known || facts.directory || IsOpenInThisProcess(facts.volume, facts.file)) return false;
  if (link) return true;
  if (!facts.regular || (attributes & FILE_ATTRIBUTE_READONLY) != 0) return false;
  // Whether this user may write it, by the file's access list: an open for writing that changes
  // nothing.
  const HANDLE writable = CreateFileW(name.c_str(), GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (writable == INVALID_HANDLE_VALUE) return false;
  CloseHandle(writable);
  return true;
}

}  // namespace

std::string SystemErrorText(SystemError error) { return SystemReason(error); }

std::optional<SystemError> CloseFile(NativeHandle handle) noexcept {
  if (!CloseHandle(AsHandle(handle))) return LastError();
  return std::nullopt;
}

// DeleteFileW removes a symbolic link itself.
void RemoveFile(const std::string& name) { DeleteFileW(Widen(name).c_str()); }

// MoveFileExW replaces a link at to itself, as a rename over it does on POSIX systems. It fails
// on what a rename there would not: a read-only file, and one another program holds open without
// delete sharing.
bool RenameOver(const std::string& from, const std::string& to) {
  return MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
}

// The handler reads the name as DeleteFileW takes it, in UTF-16, so it converts nothing. A name
// too long for the buffer is not recorded, and the one before it is forgotten first: the handler
// then removes nothing rather than the wrong file.
void RecordPendingTemporary(const std::string& name) {
  if (!controlWatched.load(std::memory_order_relaxed)) return;
  const std::wstring wide = Widen(name);
  pendingSet.store(false);
  if (wide.size() >= PendingNameUnits) return;
  std::memcpy(pendingTemporary, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  pendingSet.store(true);
}

void ClearPendingTemporary() noexcept {
  if (controlWatched.load(std::memory_order_relaxed)) pendingSet.store(false);
}

void RemoveTemporaryFilesOnSignals() {
  controlWatched.store(true, std::memory_order_relaxed);
  SetConsoleCtrlHandler(RemovePendingOnControl, TRUE);
}

TFileStream::TFileStream(const std::string& fileName, FileMode mode)
    : buffer_(std::make_unique<std::uint8_t[]>(StreamBufferSize)) {
  FileFacts facts;
  HANDLE file = INVALID_HANDLE_VALUE;
  if (mode == FileMode::Create) {
    if (!MayCreate(Widen(fileName))) throw EFCreateError("Cannot create file " + fileName);
    // A new file only (CREATE_NEW never opens what is there, a link included), shared for
    // deletion so that a console's Ctrl+C can remove it while it is written.
    constexpr unsigned Attempts = 64;
    for (unsigned attempt = 0; attempt < Attempts && file == INVALID_HANDLE_VALUE; ++attempt) {
      tempName_ = TemporaryNameFor(fileName, attempt);
      file = CreateFileW(Widen(tempName_).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
          GetLastError() != ERROR_ALREADY_EXISTS) {
        break;
      }
    }
    if (file == INVALID_HANDLE_VALUE || !FactsOf(file, facts)) {
      if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        DeleteFileW(Widen(tempName_).c_str());
      }
      throw EFCreateError("Cannot create file " + fileName);
    }
    finalName_ = fileName;
    RecordPendingTemporary(tempName_);
  } else {
    // Shared for everything, so other programs go on reading, writing and even renaming it. A
    // directory does not open without FILE_FLAG_BACKUP_SEMANTICS, and a device or pipe that was
    // swapped in is refused by its type; opening a pipe never waits for its writer.
    file = CreateFileW(Widen(fileName).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !FactsOf(file, facts) || !facts.regular) {
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      throw EFOpenError("Cannot open file " + fileName);
    }
  }
  handle_ = reinterpret_cast<NativeHandle>(file);
  volume_ = facts.volume;
  file_ = facts.file;
  RememberOpenFile(volume_, file_);
}

std::uint32_t TFileStream::ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) const {
  return static_cast<std::uint32_t>(
      ReadFileAt(AsHandle(handle_), static_cast<std::uint8_t*>(buffer), count, offset));
}

void TFileStream::WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count) const {
  WriteAllAt(AsHandle(handle_), static_cast<const std::uint8_t*>(buffer), count, offset);
}

std::uint64_t TFileStream::Size() {
  LARGE_INTEGER bytes{};
  std::uint64_t size = 0;
  if (GetFileSizeEx(AsHandle(handle_), &bytes)) size = static_cast<std::uint64_t>(bytes.QuadPart);
  if (writing_) size = std::max(size, bufferStart_ + bufferFill_);
  return size;
}

}  // namespace adpcm
