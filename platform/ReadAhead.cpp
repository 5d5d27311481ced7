/*
 * The constructor gives each of the two slots a chunk-sized buffer and then starts a thread
 * running ReadAll, which fills the slots in turn while Next hands them to the caller in the same
 * order. One mutex guards the slot flags, heldSlot_, chunksLeft_ and stopping_, and one condition
 * variable wakes either side when they change. The destructor sets stopping_ and joins the thread.
 */
#include "platform/ReadAhead.h"

#include <algorithm>

#include "platform/FileStream.h"

ReadAhead::ReadAhead(TFileStream& input, std::uint64_t totalBytes, std::uint32_t chunkBytes)
    : input_(input),
      totalBytes_(totalBytes),
      chunkBytes_(chunkBytes),
      chunksLeft_((totalBytes + chunkBytes - 1) / chunkBytes) {
  for (Slot& slot : slots_) slot.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(chunkBytes);
  reader_ = std::thread([this] { ReadAll(); });
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

// The reading thread: fills the slots in turn, each as soon as the caller has given it back.
// After a failure it stops; the failure travels with its chunk.
void ReadAhead::ReadAll() {
  std::uint64_t left = totalBytes_;
  for (int slot = 0; left > 0; slot = (slot + 1) % SlotCount) {
    Slot& target = slots_[slot];
    {
      std::unique_lock lock(mutex_);
      // A slot is refilled only when it is empty and not the one the caller holds, because Next
      // clears full before the caller has finished with the bytes.
      changed_.wait(lock, [&] { return stopping_ || (!target.full && heldSlot_ != slot); });
      if (stopping_) return;
    }
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, chunkBytes_));
    std::uint32_t delivered = 0;
    std::exception_ptr failure;
    try {
      delivered = input_.Read(target.bytes.get(), wanted);
    } catch (...) {
      failure = std::current_exception();
    }
    // Counts what was asked, not what was delivered, so the reader makes as many reads as
    // chunksLeft_ counts, even after a short read at the end of the file.
    left -= wanted;
    {
      const std::lock_guard lock(mutex_);
      target.delivered = delivered;
      target.failure = failure;
      target.full = true;
    }
    changed_.notify_all();
    if (failure) return;
  }
}

std::span<std::uint8_t> ReadAhead::Next() {
  std::unique_lock lock(mutex_);
  // Giving back the held slot and waking the reader lets it refill that slot while the caller
  // waits for the next one.
  heldSlot_ = -1;  // the caller is done with the chunk it held
  changed_.notify_all();
  if (chunksLeft_ == 0) return {};
  Slot& slot = slots_[nextSlot_];
  changed_.wait(lock, [&] { return slot.full; });
  slot.full = false;
  --chunksLeft_;
  if (slot.failure) {
    // The reader has stopped, so later calls return empty instead of waiting for chunks that will
    // never come.
    chunksLeft_ = 0;
    std::rethrow_exception(slot.failure);
  }
  heldSlot_ = nextSlot_;
  nextSlot_ = (nextSlot_ + 1) % SlotCount;
  return {slot.bytes.get(), slot.delivered};
}
