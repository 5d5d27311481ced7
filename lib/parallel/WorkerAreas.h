// The work areas of one file's coding: each thread's part of one input pool and one output pool.
//
// Both file coders lay their memory out the same way: PoolPieces pieces in all, split in equal
// parts among the threads (a batch is 4096 pieces on one thread, 2048 on two, 1024 on four), so
// memory stays the same whatever the file's size and the number of threads. The areas belong to
// the one coding call that made them; nothing is shared between calls or kept after them.
//
// The pools are allocated without being written, so no page is touched before it is used, and
// each thread asks for the pages its batch needs in one call (PrefaultMemory) instead of taking a
// fault on each; a later batch on the same thread reuses them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "parallel/CodingSettings.h"
#include "platform/Platform.h"

namespace adpcm {

// The pieces of one file's pools, shared among its threads.
inline constexpr std::uint32_t PoolPieces = 4096;

// Pieces per batch on `workers` threads.
inline std::uint32_t BatchPiecesFor(unsigned workers) { return PoolPieces / workers; }

template <class In, class Out>
class WorkerAreas {
 public:
  // Areas for `threads` threads (at most MaxCodingWorkers), each of leadPieces + pieces pieces of
  // inPerPiece input elements and `pieces` pieces of outPerPiece output elements. The lead pieces
  // come first in an input area: what a batch reads in front of its own pieces.
  WorkerAreas(unsigned threads, std::size_t pieces, std::size_t leadPieces, std::size_t inPerPiece,
              std::size_t outPerPiece)
      : inStride_((leadPieces + pieces) * inPerPiece),
        outStride_(pieces * outPerPiece),
        leadPieces_(leadPieces),
        inPerPiece_(inPerPiece),
        outPerPiece_(outPerPiece),
        in_(std::make_unique_for_overwrite<In[]>(threads * inStride_)),
        out_(std::make_unique_for_overwrite<Out[]>(threads * outStride_)) {}

  In* Input(unsigned worker) const { return in_.get() + worker * inStride_; }
  Out* Output(unsigned worker) const { return out_.get() + worker * outStride_; }

  // Makes the pages present that a batch of `pieces` pieces on `worker` uses: its lead pieces
  // and pieces of input, its pieces of output. Only the first batch that reaches further than
  // those before it on that thread asks.
  void Prefault(unsigned worker, std::size_t pieces) {
    std::size_t& done = prefaulted_[worker];
    if (pieces <= done) return;
    PrefaultMemory(Input(worker), (leadPieces_ + pieces) * inPerPiece_ * sizeof(In));
    PrefaultMemory(Output(worker), pieces * outPerPiece_ * sizeof(Out));
    done = pieces;
  }

 private:
  const std::size_t inStride_;
  const std::size_t outStride_;
  const std::size_t leadPieces_;
  const std::size_t inPerPiece_;
  const std::size_t outPerPiece_;
  std::unique_ptr<In[]> in_;
  std::unique_ptr<Out[]> out_;
  std::array<std::size_t, MaxCodingWorkers> prefaulted_{};  // each entry written by its thread only
};

}  // namespace adpcm
