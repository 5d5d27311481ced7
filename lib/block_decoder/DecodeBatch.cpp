#include "block_decoder/DecodeBatch.h"

#include <array>
#include <cstring>

#include "block_decoder/DecodeBatchKernels.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

namespace batch {

namespace {

// The dispatch table: each path's entry points at KernelPathIndex (see KernelTable).
constexpr auto DecodeKernelTable = KernelTable<DecodeFamily>();

// One channel of a stereo block is a mono block scattered: its header word, then every other
// data word. Gathered into 36 contiguous bytes it is exactly a mono block (same header, same
// codes in the same order), so the mono kernel decodes stereo too. Stereo blocks are split in
// chunks that fit on the stack: 2 x 32 mono blocks and their samples, about 10 KiB.
constexpr std::size_t ChunkBlocks = 32;
constexpr std::size_t DataWords = (MonoBlockSize - HeaderWordBytes) / DataWordBytes;
constexpr std::size_t Channels = 2;
constexpr auto BlockFrames = static_cast<std::size_t>(BatchSamplesPerBlock);
constexpr auto MonoBytes = static_cast<std::size_t>(MonoBlockSize);
constexpr auto StereoBytes = static_cast<std::size_t>(StereoBlockSize);
constexpr auto HeaderBytes = static_cast<std::size_t>(HeaderWordBytes);
constexpr auto WordBytes = static_cast<std::size_t>(DataWordBytes);
static_assert(StereoBytes == Channels * MonoBytes);
static_assert(DataWords == 8);

void GatherChannel(const std::uint8_t* stereoBlock, std::size_t channel, std::uint8_t* monoBlock) {
  std::memcpy(monoBlock, stereoBlock + channel * HeaderBytes, HeaderBytes);
  const std::uint8_t* data = stereoBlock + Channels * HeaderBytes;
  for (std::size_t k = 0; k < DataWords; ++k) {
    std::memcpy(monoBlock + HeaderBytes + k * WordBytes,
                data + (k * Channels + channel) * WordBytes, WordBytes);
  }
}

}  // namespace

void DecodeByChannel(DecodeKernel mono, const std::uint8_t* blocks, std::size_t blockCount,
                     std::int16_t* frames) {
  std::uint8_t gathered[ChunkBlocks * Channels * MonoBytes];
  std::int16_t samples[ChunkBlocks * Channels * BlockFrames];
  for (std::size_t done = 0; done < blockCount;) {
    const std::size_t count = blockCount - done < ChunkBlocks ? blockCount - done : ChunkBlocks;
    // Mono block 2b + c is channel c of stereo block b.
    for (std::size_t b = 0; b < count; ++b) {
      for (std::size_t c = 0; c < Channels; ++c) {
        GatherChannel(blocks + (done + b) * StereoBytes, c, gathered + (b * Channels + c) * MonoBytes);
      }
    }
    mono(gathered, count * Channels, samples);
    std::int16_t* out = frames + done * BlockFrames * Channels;
    for (std::size_t b = 0; b < count; ++b) {
      const std::int16_t* left = samples + (b * Channels) * BlockFrames;
      const std::int16_t* right = left + BlockFrames;
      for (std::size_t t = 0; t < BlockFrames; ++t) {
        *out++ = left[t];
        *out++ = right[t];
      }
    }
    done += count;
  }
}

}  // namespace batch

void DecodeBlocks(KernelPath path, const std::uint8_t* blocks, std::size_t blockCount,
                  std::int16_t* samples) {
  batch::DecodeKernelTable[KernelPathIndex(UsableKernelPath(path))].blocks(blocks, blockCount,
                                                                          samples);
}

void DecodeStereoBlocks(KernelPath path, const std::uint8_t* blocks, std::size_t blockCount,
                        std::int16_t* frames) {
  batch::DecodeKernelTable[KernelPathIndex(UsableKernelPath(path))].stereoBlocks(
      blocks, blockCount, frames);
}

void DecodeStereoBlocksByChannel(KernelPath path, const std::uint8_t* blocks,
                                 std::size_t blockCount, std::int16_t* frames) {
  batch::DecodeByChannel(batch::DecodeKernelTable[KernelPathIndex(UsableKernelPath(path))].blocks,
                         blocks, blockCount, frames);
}

}  // namespace adpcm
