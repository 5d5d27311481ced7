// Every batch kernel path the processor has against the serial coders, on arbitrary input: the
// encoder's speculation over lanes (EncodeBlocks from any pair of start indices), a batch coded
// from a guess and settled (the drivers' threads), and the decoder's block-per-lane paths on
// arbitrary blocks, including step indices above 88.
//
// Input: byte 0 picks mono or stereo (bit 0) and whether the batch is guessed and settled
// (bit 1); bytes 1 and 2 are the start indices (taken modulo 89); the rest is PCM, little-endian,
// cut into whole pieces, and the same bytes are also taken as 36-byte blocks for the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "block_decoder/DecodeBatch.h"
#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "tests/support/TestBlocks.h"
#include "tests/support/TestSignals.h"

using namespace adpcm;

namespace {

constexpr std::size_t HeaderBytes = 3;

void Check(bool holds) {
  if (!holds) std::abort();
}

void CheckEncoder(const std::uint8_t* data, std::size_t size) {
  const std::int32_t channels = (data[0] & 1) != 0 ? 2 : 1;
  const bool guessed = (data[0] & 2) != 0;
  const std::int32_t index0 = data[1] % StepCount;
  const std::int32_t index1 = data[2] % StepCount;
  const auto pieceBytes = static_cast<std::size_t>(PieceSizeFor(channels));
  const std::size_t pieceSamples = pieceBytes / BytesPerSample;
  const std::size_t blockBytes = static_cast<std::size_t>(BlockSizeFor(channels));

  // A guessed batch needs the pieces in front of it for its guess.
  const std::size_t lead = guessed ? EnteringGuessBlocks : 0;
  const std::size_t pieces = (size - HeaderBytes) / pieceBytes;
  if (pieces < lead) return;
  const std::size_t blockCount = pieces - lead;
  std::vector<std::int16_t> pcm(pieces * pieceSamples);
  // The PCM is little-endian, as the host is. With no whole piece the vector holds no storage,
  // and memcpy takes no null pointer even for zero bytes.
  if (pieces > 0) std::memcpy(pcm.data(), data + HeaderBytes, pieces * pieceBytes);
  const std::int16_t* const batch = pcm.data() + lead * pieceSamples;

  const auto ref = test_signals::EncodeReference(batch, blockCount, channels, index0, index1);
  for (const KernelPath path : AllKernelPaths) {
    if (!KernelPathSupported(path)) continue;
    std::vector<std::uint8_t> blocks(blockCount * blockBytes, 0xEE);
    EncoderBatchState state;
    if (guessed) {
      GuessEnteringIndices(pcm.data(), channels, state.stepIndex0, state.stepIndex1);
    } else {
      state.stepIndex0 = index0;
      state.stepIndex1 = index1;
    }
    EncodeBlocks(path, batch, blockCount, channels, blocks.data(), state);
    if (guessed) {
      const std::size_t recoded = SettleBatch(batch, blockCount, channels, blocks.data(), index0,
                                              index1, state.stepIndex0, state.stepIndex1);
      Check(recoded <= blockCount);
    }
    Check(blocks == ref.blocks);
    Check(state.stepIndex0 == ref.stepIndex0);
    Check(channels == 1 || state.stepIndex1 == ref.stepIndex1);
  }
}

void CheckDecoder(const std::uint8_t* data, std::size_t size) {
  const std::size_t blockCount = (size - HeaderBytes) / MonoBlockSize;
  const std::uint8_t* const blocks = data + HeaderBytes;
  const std::vector<std::int16_t> ref = ReferenceDecode(blocks, blockCount);
  for (const KernelPath path : AllKernelPaths) {
    if (!KernelPathSupported(path)) continue;
    std::vector<std::int16_t> samples(blockCount * BatchSamplesPerBlock, 0x5A5A);
    DecodeBlocks(path, blocks, blockCount, samples.data());
    Check(samples == ref);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < HeaderBytes) return 0;
  CheckEncoder(data, size);
  CheckDecoder(data, size);
  return 0;
}
