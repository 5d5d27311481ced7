// Codes a stream of 64-frame pieces into blocks through the library's block calls, on several
// threads where that gives the same bytes. At level 0 each block starts from the step index the
// block before it ended with, so a stream is coded in order on one thread. At the searching
// levels every block but the stream's first starts where the search puts it
// (ADPCM_BLOCK_STEP_INDEX_SEARCHED), so the pieces of a batch are cut into one run per worker and
// coded side by side: the library gives the same blocks for any cut, so the bytes depend on the
// input and the level alone, never on the number of workers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace adpcm::cli {

class PieceCoder {
 public:
  // workers: 0 for one per processor.
  PieceCoder(int channels, int quality, unsigned workers);

  // Codes pcm, a whole number of pieces of interleaved frames, and appends the blocks to blocks.
  // std::runtime_error with the library's text when a call fails.
  void Code(std::span<const std::int16_t> pcm, std::vector<std::uint8_t>& blocks);

  // The frames a batch should hold so that every worker has pieces to code.
  std::size_t BatchFrames() const;

 private:
  int channels_;
  int quality_;
  unsigned workers_;
  std::uint8_t stepIndex_[2] = {0, 0};  // where the next piece starts; 0 at a stream's start
};

}  // namespace adpcm::cli
