// TFileStream: a buffered file stream with the run-time behaviour the drivers rely on.
//
// - Open for reading lets other programs go on reading and writing the file.
// - Create replaces an existing file and opens it for reading and writing. Linux has no share
//   modes, so "not shared" is emulated where it matters: creating a file that this process holds
//   open (the same device and inode, reached by any name, hard link or symbolic link) fails with
//   EFCreateError before anything is truncated. This keeps an output named like its input from
//   destroying the input.
// - Reads deliver fewer bytes only at the end of the file (0 past it); an I/O error raises
//   EReadError. Writes deliver everything or raise EWriteError (a full disk, a failing device).
// - Seeking past the end is allowed. Positions are 64-bit.
// - Reads and writes go through one 64 KiB buffer, so a stream costs one system call per
//   buffer, not per block; nothing observable changes, since every position, size and read
//   sees the buffered bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

enum class FileMode { OpenRead, Create };
enum class SeekOrigin { Begin, Current, End };

class TFileStream {
 public:
  // Raises EFOpenError ("Cannot open file %s") or EFCreateError ("Cannot create file %s").
  TFileStream(const std::string& fileName, FileMode mode);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  // Closes without raising; call Release() to find out whether held bytes reached the file.
  ~TFileStream();

  // Copies up to count bytes; returns how many were delivered (0 at or past the end).
  std::uint32_t Read(void* buffer, std::uint32_t count);
  // Writes all count bytes or raises EWriteError; returns count.
  std::uint32_t Write(const void* buffer, std::uint32_t count);
  // Moves the position; a position past the end is allowed. Returns the new position.
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t Position() const { return position_; }
  std::uint64_t Size();
  // Writes out what is held and closes the file; raises EWriteError when that fails.
  void Release();

 private:
  void FlushWrites();
  void DropBuffer();

  int fd_ = -1;
  std::uint64_t position_ = 0;      // logical position of the stream
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint64_t bufferStart_ = 0;   // file offset of buffer_[0]
  std::uint32_t bufferFill_ = 0;    // valid bytes in buffer_ (read mode) or held bytes (write)
  bool writing_ = false;            // buffer_ holds bytes to be written at bufferStart_
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
};
