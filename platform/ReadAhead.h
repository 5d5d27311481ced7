// Reading a stream ahead on a second thread, so that the next batch of a file is being read
// while the program converts the current one and writes it out. Converting is then no longer
// added to reading; a program takes little more than its I/O.
//
// The stream is read exactly as the caller would have read it: chunk after chunk from its
// position, each of chunkBytes or what is left of totalBytes, short only at the end of the file.
// A read failure is not lost or moved: it is raised by the Next() that asks for the chunk whose
// read failed, on the caller's thread, after every earlier chunk was handed over.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

class TFileStream;

class ReadAhead {
 public:
  // Starts reading totalBytes from input's position, chunkBytes at a time. The caller does not
  // touch input again until this object is gone.
  ReadAhead(TFileStream& input, std::uint64_t totalBytes, std::uint32_t chunkBytes);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  // Stops the reading thread (mid-file too, when the conversion failed) and waits for it.
  ~ReadAhead();

  // The next chunk's bytes as delivered, in an area of chunkBytes that stays the caller's to
  // use (write into, too) until the next call. Shorter than asked only at the end of the file;
  // empty past it, and once totalBytes have been handed over.
  std::span<std::uint8_t> Next();

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::uint32_t delivered = 0;
    std::exception_ptr failure;
    bool full = false;  // read and not yet handed over
  };
  static constexpr int SlotCount = 2;

  void ReadAll();

  TFileStream& input_;
  const std::uint64_t totalBytes_;
  const std::uint32_t chunkBytes_;
  std::uint64_t chunksLeft_;  // for the caller
  Slot slots_[SlotCount];
  int nextSlot_ = 0;     // the slot Next() hands over next
  int heldSlot_ = -1;    // the slot the caller holds, if any
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread reader_;
};
