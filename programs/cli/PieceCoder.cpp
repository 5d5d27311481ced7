/*
 * Encodes each call's whole pieces as contiguous runs, one per worker and at most one per piece.
 * The block library encodes each run into its own slice of the output vector. Run 0 starts from
 * the step indices the previous call left in stepIndex_, and later runs start from the searched
 * sentinel. The last run's step array, as the encode call leaves it, becomes stepIndex_, so the
 * next call continues the stream. At quality 0 the constructor forces one worker, so the chain of
 * step indices is not cut.
 */
#include "cli/PieceCoder.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <thread>

#include "adpcm_block.h"

namespace adpcm::cli {

namespace {

// Pieces per worker in a batch: enough that starting the threads costs nothing beside the
// search, few enough that a batch of the slowest level shows progress within seconds.
constexpr std::size_t PiecesPerWorker = 256;

void Check(adpcm_block_error error) {
  if (error != ADPCM_BLOCK_OK) throw std::runtime_error(adpcm_block_strerror(error));
}

}  // namespace

PieceCoder::PieceCoder(int channels, int quality, unsigned workers)
    : channels_(channels), quality_(quality), workers_(workers) {
  if (workers_ == 0) workers_ = std::max(1u, std::thread::hardware_concurrency());
  if (quality_ == 0) workers_ = 1;
}

std::size_t PieceCoder::BatchFrames() const {
  return PiecesPerWorker * workers_ * ADPCM_BLOCK_FRAMES_PER_BLOCK;
}

void PieceCoder::Code(std::span<const std::int16_t> pcm, std::vector<std::uint8_t>& blocks) {
  const std::size_t frameSamples = static_cast<std::size_t>(channels_);
  // Samples short of a whole piece are ignored: stereo with 300 frames gives 600 / 2 / 64 = 4
  // pieces.
  const std::size_t pieces = pcm.size() / frameSamples / ADPCM_BLOCK_FRAMES_PER_BLOCK;
  if (pieces == 0) return;
  adpcm_block_options options;
  Check(adpcm_block_options_init(&options));
  options.quality = quality_;
  options.workers = 1;
  const std::size_t blockBytes = adpcm_block_block_bytes(channels_);
  const std::size_t start = blocks.size();
  // The vector grows once, before any thread starts, so the pointer each run writes through stays
  // valid.
  blocks.resize(start + pieces * blockBytes);

  const std::size_t runs = std::min<std::size_t>(workers_, pieces);
  std::vector<adpcm_block_error> results(runs, ADPCM_BLOCK_OK);
  std::vector<std::array<std::uint8_t, 2>> stepIndices(runs);
  const auto codeRun = [&](std::size_t run) {
    // Integer split: 10 pieces over 3 runs gives [0,3), [3,6) and [6,10).
    const std::size_t first = pieces * run / runs;
    const std::size_t end = pieces * (run + 1) / runs;
    const std::size_t frames = (end - first) * ADPCM_BLOCK_FRAMES_PER_BLOCK;
    std::uint8_t* step = stepIndices[run].data();
    if (run == 0) {
      step[0] = stepIndex_[0];
      step[1] = stepIndex_[1];
    } else {
      step[0] = step[1] = ADPCM_BLOCK_STEP_INDEX_SEARCHED;
    }
    results[run] = adpcm_block_encode(
        channels_, pcm.data() + first * ADPCM_BLOCK_FRAMES_PER_BLOCK * frameSamples, frames,
        blocks.data() + start + first * blockBytes, (end - first) * blockBytes, nullptr, step,
        &options);
  };
  if (runs == 1) {
    codeRun(0);
  } else {
    std::vector<std::jthread> threads;
    for (std::size_t run = 1; run < runs; ++run) threads.emplace_back(codeRun, run);
    // The calling thread codes run 0; the jthreads join when the vector leaves scope, before the
    // results are checked.
    codeRun(0);
  }
  // Checked only after every run has finished; the first failing run's text is thrown.
  for (adpcm_block_error result : results) Check(result);
  stepIndex_[0] = stepIndices[runs - 1][0];
  stepIndex_[1] = stepIndices[runs - 1][1];
}

}  // namespace adpcm::cli
