/*
 * Builds the batch decoder's test corpora and the serial reference they are checked against.
 * MakeSignal synthesizes mono PCM for one Signal kind, and EncodedBlocks feeds it through
 * EncodeBlock one piece per block, carrying the step index from call to call. RandomBlocks skips
 * the encoder and fills blocks with raw random bytes. ReferenceDecode decodes each block on its
 * own, copying it into a word array and calling DecodeBlock with a fresh DecoderState, so no state
 * crosses a block boundary.
 */
#include "tests/support/TestBlocks.h"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

#include "block_decoder/BlockDecoder.h"
#include "block_decoder/DecodeBatch.h"
#include "block_encoder/BlockEncoder.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

namespace {

// The block's length in data words, which sizes the aligned array ReferenceDecode copies each
// block into.
constexpr std::size_t BlockWords = MonoBlockSize / DataWordBytes;
// Samples per mono block: the stride of both the PCM fed to the encoder and the decoded output.
constexpr std::size_t BlockSamples = BatchSamplesPerBlock;
constexpr std::int32_t FullScaleHigh = 32767;
constexpr std::int32_t FullScaleLow = -32768;
constexpr std::size_t SquareHalfPeriod = 23;  // not a divisor of 64, so edges fall everywhere
constexpr double SweepAmplitude = 32000.0;
constexpr double SweepStartCycles = 0.001;  // per sample
constexpr double SweepEndCycles = 0.45;

// Only Noise draws from the generator, so the seed changes nothing for the other kinds; Sweep
// accumulates phase so its rising frequency never jumps.
std::vector<std::int16_t> MakeSignal(Signal signal, std::size_t frames, std::uint32_t seed) {
  std::vector<std::int16_t> pcm(frames);
  std::mt19937 random(seed);
  // The distribution spans the whole int16 range, so the cast below is exact.
  std::uniform_int_distribution<std::int32_t> anySample(FullScaleLow, FullScaleHigh);
  double phase = 0.0;
  for (std::size_t i = 0; i < frames; ++i) {
    switch (signal) {
      case Signal::Silence:
        pcm[i] = 0;
        break;
      case Signal::Sweep: {
        const double t = static_cast<double>(i) / static_cast<double>(frames);
        // The per-sample increment rises linearly with position, e.g. halfway (t = 0.5) it is 2π ×
        // 0.2255 radians.
        phase += 2.0 * std::numbers::pi * (SweepStartCycles + t * (SweepEndCycles - SweepStartCycles));
        // An amplitude of 32000 keeps the rounded value inside int16.
        pcm[i] = static_cast<std::int16_t>(std::lround(SweepAmplitude * std::sin(phase)));
        break;
      }
      case Signal::Noise:
        pcm[i] = static_cast<std::int16_t>(anySample(random));
        break;
      case Signal::Square:
        // Samples 0..22 are high, 23..45 low, 46..68 high again, and so on.
        pcm[i] = static_cast<std::int16_t>((i / SquareHalfPeriod) % 2 == 0 ? FullScaleHigh : FullScaleLow);
        break;
    }
  }
  return pcm;
}

}  // namespace

std::vector<std::uint8_t> RandomBlocks(std::size_t blockCount, std::uint32_t seed) {
  std::vector<std::uint8_t> blocks(blockCount * MonoBlockSize);
  std::mt19937 random(seed);
  std::uniform_int_distribution<unsigned> anyByte(0, 255);
  for (std::uint8_t& byte : blocks) byte = static_cast<std::uint8_t>(anyByte(random));
  return blocks;
}

std::vector<std::uint8_t> EncodedBlocks(Signal signal, std::size_t blockCount, std::uint32_t seed) {
  // One frame more than the blocks hold, because the encoder reads one frame past its piece: 2
  // blocks give 129 frames.
  const std::vector<std::int16_t> pcm = MakeSignal(signal, blockCount * BlockSamples + 1, seed);
  std::vector<std::uint8_t> blocks(blockCount * MonoBlockSize);
  // EncodeBlock updates stepIndex in place, so each block starts from the index the previous one
  // ended with, beginning at 0.
  std::int32_t stepIndex = 0;
  std::int32_t unusedSecondChannel = 0;
  for (std::size_t b = 0; b < blockCount; ++b) {
    EncodeBlock(PieceSizeFor(1), blocks.data() + b * MonoBlockSize, pcm.data() + b * BlockSamples, 1,
                stepIndex, unusedSecondChannel);
  }
  return blocks;
}

std::vector<std::int16_t> ReferenceDecode(const std::uint8_t* blocks, std::size_t blockCount) {
  std::vector<std::int16_t> samples(blockCount * BlockSamples);
  for (std::size_t b = 0; b < blockCount; ++b) {
    // DecodeBlock takes whole words; the copy keeps the file's byte order.
    std::array<std::uint32_t, BlockWords> words{};
    std::memcpy(words.data(), blocks + b * MonoBlockSize, MonoBlockSize);
    // Each block gets a fresh state, so a bad header in one random block cannot affect the next.
    DecoderState state{};
    state.BlockSize = MonoBlockSize;
    state.NibblesLeft = 0;
    state.BytesLeft = 0;
    std::int16_t* outPos = samples.data() + b * BlockSamples;
    const std::uint32_t* inPos = words.data();
    DecodeBlock(outPos, inPos, PieceSizeFor(1), MonoBlockSize, state);
  }
  return samples;
}

}  // namespace adpcm
