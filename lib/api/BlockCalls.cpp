// The block calls: whole pieces to whole blocks and back in one call, on caller-owned arrays, with
// the batch kernels the programs use. They keep nothing between calls; a stream of pieces carries
// its step indices from call to call in the caller's hands.
#include <cstddef>
#include <cstdint>

#include "Boundary.h"
#include "Settings.h"
#include "adpcm_block.h"
#include "block_encoder/EncodeBatch.h"
#include "block_search/BlockSearch.h"
#include "block_search/SearchLevels.h"
#include "common/AdpcmFormat.h"
#include "file_decoder/FrameDecode.h"

// The C boundary reaches the suite's internals by their plain names.
using namespace adpcm;

namespace {

using adpcm::library::Guarded;
using adpcm::library::ReadOptions;
using adpcm::library::ValidArray;
using adpcm::library::ValidChannels;

// Held as size_t so that it divides and multiplies the size_t frame and capacity counts without
// conversions.
constexpr auto BlockFrames = static_cast<std::size_t>(FramesPerPiece);

// These asserts tie the public header's constants to the internal ones, so the two can never drift
// apart unnoticed.
static_assert(ADPCM_BLOCK_FRAMES_PER_BLOCK == FramesPerPiece);
static_assert(ADPCM_BLOCK_MONO_BLOCK_BYTES == MonoBlockSize);
static_assert(ADPCM_BLOCK_STEREO_BLOCK_BYTES == StereoBlockSize);
static_assert(ADPCM_BLOCK_MAX_STEP_INDEX == MaxStepIndex);
static_assert(ADPCM_BLOCK_QUALITY_MAX == search::MaxLevel);
static_assert(ADPCM_BLOCK_QUALITY_DEFAULT > 0 && ADPCM_BLOCK_QUALITY_DEFAULT <= search::MaxLevel);
// The sentinel must lie above every real step index, so it can never be mistaken for a start to
// keep.
static_assert(ADPCM_BLOCK_STEP_INDEX_SEARCHED > MaxStepIndex);

// A step index the caller hands a search: a start to keep, or the search's own choice.
bool ValidSearchStart(std::uint8_t index) {
  // For example 88 and the sentinel pass, while 89 is refused.
  return index <= MaxStepIndex || index == ADPCM_BLOCK_STEP_INDEX_SEARCHED;
}
std::int32_t SearchStart(std::uint8_t index) {
  // Every other index passes through unchanged as a start the search must keep.
  return index == ADPCM_BLOCK_STEP_INDEX_SEARCHED ? search::FreeStart : index;
}

}  // namespace

extern "C" {

size_t adpcm_block_block_bytes(int channels) {
  // An unsupported channel count gives 0 rather than a size.
  return ValidChannels(channels) ? static_cast<std::size_t>(BlockSizeFor(channels)) : 0;
}

adpcm_block_error adpcm_block_encode(int channels, const int16_t* ADPCM_BLOCK_RESTRICT pcm,
                                     size_t frames, uint8_t* ADPCM_BLOCK_RESTRICT blocks,
                                     size_t blocks_capacity,
                                     size_t* ADPCM_BLOCK_RESTRICT blocks_written,
                                     uint8_t step_index[2], const adpcm_block_options* options) {
  return Guarded([&] {
    adpcm::library::Settings settings;
    // Every check returns before anything is written, so a failing call leaves blocks, step_index
    // and blocks_written as they were.
    if (const adpcm_block_error e = ReadOptions(options, settings)) return e;
    if (!ValidChannels(channels)) return ADPCM_BLOCK_ERROR_CHANNELS;
    if (step_index == nullptr || !ValidArray(pcm, frames) || !ValidArray(blocks, blocks_capacity)) {
      return ADPCM_BLOCK_ERROR_NULL_POINTER;
    }
    if (frames % BlockFrames != 0) return ADPCM_BLOCK_ERROR_PARTIAL_PIECE;
    const auto valid = [&](std::uint8_t index) {
      // At level 0 the sentinel is refused, because the plain encoder needs a real start index.
      return settings.quality > 0 ? ValidSearchStart(index) : index <= MaxStepIndex;
    };
    // For mono, step_index[1] is neither checked nor changed.
    if (!valid(step_index[0]) || (channels == 2 && !valid(step_index[1]))) {
      return ADPCM_BLOCK_ERROR_STEP_INDEX;
    }
    const std::size_t pieces = frames / BlockFrames;
    const std::size_t blockBytes = adpcm_block_block_bytes(channels);
    // Compared by division, so a piece count whose byte count would wrap is simply too many.
    if (pieces > blocks_capacity / blockBytes) return ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL;

    if (settings.quality > 0) {
      // With zero pieces nothing is coded and step_index keeps its values, so a NULL pcm or blocks
      // array with a zero count never reaches the coder.
      if (pieces > 0) {
        search::SearchBlocks(settings.kernel, settings.quality, pcm, pieces, channels, blocks,
                             SearchStart(step_index[0]),
                             channels == 2 ? SearchStart(step_index[1]) : search::FreeStart);
        // Once a search has run, the next call passes FreeStart again, so each call's search picks
        // its own starting index.
        step_index[0] = ADPCM_BLOCK_STEP_INDEX_SEARCHED;
        if (channels == 2) step_index[1] = ADPCM_BLOCK_STEP_INDEX_SEARCHED;
      }
    } else {
      std::int32_t index0 = step_index[0];
      // The 0 for mono is only a placeholder and is never written back.
      std::int32_t index1 = channels == 2 ? step_index[1] : 0;
      if (pieces > 0) EncodeBlocks(settings.kernel, pcm, pieces, channels, blocks, index0, index1);
      // The indices as they stand after EncodeBlocks are handed back, so the next call continues
      // the stream from them.
      step_index[0] = static_cast<std::uint8_t>(index0);
      if (channels == 2) step_index[1] = static_cast<std::uint8_t>(index1);
    }
    if (blocks_written != nullptr) *blocks_written = pieces * blockBytes;
    return ADPCM_BLOCK_OK;
  });
}

adpcm_block_error adpcm_block_decode(int channels, const uint8_t* ADPCM_BLOCK_RESTRICT blocks,
                                     size_t block_bytes, int16_t* ADPCM_BLOCK_RESTRICT pcm,
                                     size_t pcm_capacity_frames,
                                     size_t* ADPCM_BLOCK_RESTRICT frames_written,
                                     const adpcm_block_options* options) {
  return Guarded([&] {
    adpcm::library::Settings settings;
    if (const adpcm_block_error e = ReadOptions(options, settings)) return e;
    if (!ValidChannels(channels)) return ADPCM_BLOCK_ERROR_CHANNELS;
    if (!ValidArray(blocks, block_bytes) || !ValidArray(pcm, pcm_capacity_frames)) {
      return ADPCM_BLOCK_ERROR_NULL_POINTER;
    }
    const std::size_t blockSize = adpcm_block_block_bytes(channels);
    // A trailing partial block is refused, not decoded and not silently dropped.
    if (block_bytes % blockSize != 0) return ADPCM_BLOCK_ERROR_PARTIAL_BLOCK;
    const std::size_t blockCount = block_bytes / blockSize;
    // The capacity is compared by division, as in the encoder, so a block count whose frame count
    // would overflow is simply too many.
    if (blockCount > pcm_capacity_frames / BlockFrames) return ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL;

    if (blockCount > 0) DecodeFrames(settings.kernel, channels, blocks, blockCount, pcm);
    // frames_written is optional and is set only after a successful decode.
    if (frames_written != nullptr) *frames_written = blockCount * BlockFrames;
    return ADPCM_BLOCK_OK;
  });
}

}  // extern "C"
