// TFileStream: a buffered file stream with the run-time behaviour the drivers rely on.
//
// - Open for reading lets other programs go on reading and writing the file.
// - Open for reading takes regular files only, and never waits: a name that was swapped for a
//   pipe or a device between the search and the open fails with EFOpenError instead of hanging.
// - Create makes a new file that takes the name only when Release() succeeds. The bytes go to a
//   fresh temporary file beside the name, created exclusively and never through a link; Release()
//   renames it over the name, so an existing file there, a link included, is replaced and never
//   written through, and a stream that ends any other way removes its temporary file, so no
//   partial output is ever left and a good older output survives a failed conversion.
//   Linux has no share modes, so "not shared" is emulated where it matters: creating a file that
//   this process holds open (the same device and inode, reached by any name, hard link or
//   symbolic link) fails with EFCreateError before anything is created. So does a name that is a
//   directory or a file this user may not write, as opening it for writing would, and a name the
//   system cannot look up (one longer than the file system allows). The temporary file's name
//   (TemporaryName.h) fits wherever the name itself does. Windows keeps the same rules: the file
//   being read is shared for reading, writing and deletion, the open-file record refuses it as
//   an output under any of its names (volume serial number and file index), and a symbolic link
//   or junction at the name is replaced by MoveFileExW, never written through.
// - Reads deliver fewer bytes only at the end of the file (0 past it); an I/O error raises
//   EReadError. Writes deliver everything or raise EWriteError (a full disk, a failing device).
//   Both messages end with the system's reason. Interrupted calls are repeated.
// - Seeking past the end is allowed. Positions are 64-bit.
// - Reads and writes go through one 64 KiB buffer, so a stream costs one system call per
//   buffer, not per block; nothing observable changes, since every position, size and read
//   sees the buffered bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/NativeHandle.h"

namespace adpcm {

enum class FileMode { OpenRead, Create };
enum class SeekOrigin { Begin, Current, End };

class TFileStream {
 public:
  // Raises EFOpenError ("Cannot open file %s") or EFCreateError ("Cannot create file %s").
  TFileStream(const std::string& fileName, FileMode mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  // Closes without raising; a created file that was not released is removed with what it held.
  ~TFileStream();

  // Copies up to count bytes; returns how many were delivered (0 at or past the end).
  std::uint32_t Read(void* buffer, std::uint32_t count);
  // Writes all count bytes or raises EWriteError; returns count.
  std::uint32_t Write(const void* buffer, std::uint32_t count);
  // Moves the position; a position past the end is allowed. Returns the new position.
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t Position() const { return position_; }
  // Positional transfers, for a file's batches coded on several threads at once: they go to the
  // file at offset directly, leave the position and the buffer alone, and may be called from
  // several threads together. ReadAt behaves as Read (fewer bytes only at the end of the file,
  // EReadError); WriteAt writes everything or raises EWriteError. Bytes that Write still holds
  // in the buffer are not seen by them, so a range of a file is written one way or the other.
  std::uint32_t ReadAt(std::uint64_t offset, void* buffer, std::uint32_t count) const;
  void WriteAt(std::uint64_t offset, const void* buffer, std::uint32_t count) const;
  std::uint64_t Size();
  // Writes out what is held and closes the file; a created file then takes its name. Raises
  // EWriteError when writing or closing fails, and EFCreateError when the file cannot take its
  // name; a created file is then removed.
  void Release();

 private:
  void FlushWrites();
  void DropBuffer();
  void Discard() noexcept;

  NativeHandle handle_ = NoHandle;
  std::uint64_t position_ = 0;      // logical position of the stream
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;   // file offset of buffer_[0]
  std::uint32_t bufferFill_ = 0;    // valid bytes in buffer_ (read mode) or held bytes (write)
  bool writing_ = false;            // buffer_ holds bytes to be written at bufferStart_
  std::uint64_t volume_ = 0;  // the file as the system tells it from others (device and inode,
  std::uint64_t file_ = 0;    // volume serial number and file index)
  std::string finalName_;  // Create: the name the temporary file takes at Release()
  std::string tempName_;   // Create: the temporary file, until it is renamed or removed
};

// Asked for by a program at its start (adpcm_block_remove_temporary_files_on_signals): an
// interrupt, quit, hang-up or termination removes the temporary file of a conversion under way
// before the signal ends the program as it would have. A signal that the program was started with
// ignored (nohup, a shell's background job) stays ignored. Without this step (a library caller
// that did not ask, whose signals are its own) no handler is installed and no temporary name is
// recorded for one.
void RemoveTemporaryFilesOnSignals();

// True when both names exist and are the same file: the same device and inode (volume serial
// number and file index on Windows), reached through links or not.
bool SameFile(const char* first, const char* second);

}  // namespace adpcm
