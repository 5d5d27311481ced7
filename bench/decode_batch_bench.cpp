// Decoding speed of decode_mono's blocks: the serial DecodeBlock called per block (today's way)
// against DecodeBlocks on each path, over ten seconds of encoded sound. Stereo, on the same bytes
// read as 72-byte blocks: DecodeStereoBlocksByChannel (gather each channel, decode as mono,
// interleave) against DecodeStereoBlocks on each path. Reported per run: seconds per sample
// ("per_sample", shown in ns) and output bytes per second.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "block_decoder/BlockDecoder.h"
#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"
#include "tests/support/TestBlocks.h"

using namespace adpcm;

namespace {

constexpr std::size_t Seconds = 10;
constexpr std::size_t BlockCount = Seconds * SampleRate / BatchSamplesPerBlock;
constexpr std::size_t SampleCount = BlockCount * BatchSamplesPerBlock;
constexpr std::size_t BlockWords = MonoBlockSize / DataWordBytes;
constexpr std::size_t StereoBlockCount = BlockCount / 2;
static_assert(StereoBlockCount * StereoBlockSize == BlockCount * MonoBlockSize);

const std::vector<std::uint8_t>& Blocks() {
  // Sweep then noise: a mix of quiet and busy step indices.
  static const std::vector<std::uint8_t> blocks = [] {
    std::vector<std::uint8_t> sweep = EncodedBlocks(Signal::Sweep, BlockCount / 2, 1U);
    const std::vector<std::uint8_t> noise = EncodedBlocks(Signal::Noise, BlockCount - BlockCount / 2, 2U);
    sweep.insert(sweep.end(), noise.begin(), noise.end());
    return sweep;
  }();
  return blocks;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(SampleCount * sizeof(std::int16_t)));
  state.counters["per_sample"] = benchmark::Counter(
      static_cast<double>(SampleCount),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeBlockPerBlock(benchmark::State& state) {
  const std::vector<std::uint8_t>& blocks = Blocks();
  // DecodeBlock reads whole words; the program reads the file into word storage.
  std::vector<std::uint32_t> words(BlockCount * BlockWords);
  std::memcpy(words.data(), blocks.data(), blocks.size());
  std::vector<std::int16_t> samples(SampleCount);
  for (auto _ : state) {
    std::int16_t* out = samples.data();
    const std::uint32_t* in = words.data();
    for (std::size_t b = 0; b < BlockCount; ++b) {
      DecoderState decoder{};
      decoder.BlockSize = MonoBlockSize;
      DecodeBlock(out, in, PieceSizeFor(1), MonoBlockSize, decoder);
      // The 64th nibble is left unread, so the input steps to the next block by itself.
      in = words.data() + (b + 1) * BlockWords;
    }
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_DecodeBlockPerBlock);

void BM_DecodeBlocks(benchmark::State& state) {
  const auto path = static_cast<KernelPath>(state.range(0));
  state.SetLabel(std::string(KernelPathName(path)));
  if (!KernelPathSupported(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const std::vector<std::uint8_t>& blocks = Blocks();
  std::vector<std::int16_t> samples(SampleCount);
  for (auto _ : state) {
    DecodeBlocks(path, blocks.data(), BlockCount, samples.data());
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  Report(state);
}
BENCHMARK(BM_DecodeBlocks)
    ->Arg(static_cast<int>(KernelPath::Scalar))
    ->Arg(static_cast<int>(KernelPath::Avx2))
    ->Arg(static_cast<int>(KernelPath::Avx512))
    ->Arg(static_cast<int>(KernelPath::Neon));

using StereoEntry = void (*)(KernelPath, const std::uint8_t*, std::size_t, std::int16_t*);

void DecodeStereo(benchmark::State& state, StereoEntry entry) {
  const auto path = static_cast<KernelPath>(state.range(0));
  state.SetLabel(std::string(KernelPathName(path)));
  if (!KernelPathSupported(path)) {
    state.SkipWithError("this processor lacks the path");
    return;
  }
  const std::vector<std::uint8_t>& blocks = Blocks();
  std::vector<std::int16_t> frames(SampleCount);
  for (auto _ : state) {
    entry(path, blocks.data(), StereoBlockCount, frames.data());
    benchmark::DoNotOptimize(frames.data());
    benchmark::ClobberMemory();
  }
  Report(state);
}

void BM_DecodeStereoByChannel(benchmark::State& state) { DecodeStereo(state, DecodeStereoBlocksByChannel); }
BENCHMARK(BM_DecodeStereoByChannel)
    ->Arg(static_cast<int>(KernelPath::Scalar))
    ->Arg(static_cast<int>(KernelPath::Avx2))
    ->Arg(static_cast<int>(KernelPath::Avx512))
    ->Arg(static_cast<int>(KernelPath::Neon));

void BM_DecodeStereoBlocks(benchmark::State& state) { DecodeStereo(state, DecodeStereoBlocks); }
BENCHMARK(BM_DecodeStereoBlocks)
    ->Arg(static_cast<int>(KernelPath::Scalar))
    ->Arg(static_cast<int>(KernelPath::Avx2))
    ->Arg(static_cast<int>(KernelPath::Avx512))
    ->Arg(static_cast<int>(KernelPath::Neon));

}  // namespace
