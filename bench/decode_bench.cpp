// Decoder throughput: DecodeBlock the way decode_mono calls it (a fresh state and 64 samples per
// block), one call over many blocks, a sample-by-sample arithmetic decoder for comparison, and the
// whole DecodeFile path through the file streams.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/AdpcmFormat.h"
#include "texts/TextTable.h"
#include "block_decoder/BlockDecoder.h"
#include "console/EnvironmentSettings.h"
#include "handlers/DecodeHandler.h"
#include "system/Console.h"
#include "system/FileSearch.h"
#include "tests/support/ReferenceDecoder.h"

using namespace adpcm;

namespace {

constexpr std::uint32_t BlockCount = 4096;  // 144 KiB of blocks, 512 KiB of samples

// Blocks with random nibbles and valid header words, so the samples move through the whole range.
std::vector<std::uint32_t> MakeBlocks(std::uint32_t count) {
  std::mt19937 random(1);
  std::vector<std::uint32_t> words(count * MonoBlockSize / 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto word = static_cast<std::uint32_t>(random());
    words[i] = i % 9 == 0 ? (word & 0xFFFF) | ((word >> 16) % (MaxStepIndex + 1)) << 16 : word;
  }
  return words;
}

void BM_DecodeBlockPerBlock(benchmark::State& bench) {
  const std::vector<std::uint32_t> words = MakeBlocks(BlockCount);
  std::vector<std::int16_t> samples(BlockCount * 64);
  for (auto _ : bench) {
    const std::uint32_t* in = words.data();
    std::int16_t* out = samples.data();
    DecoderState state{};
    for (std::uint32_t b = 0; b < BlockCount; ++b) {
      state.BlockSize = MonoBlockSize;
      state.NibblesLeft = 0;
      state.BytesLeft = 0;
      DecodeBlock(out, in, 128, MonoBlockSize, state);
    }
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * BlockCount * 64);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * BlockCount * 128);
}
BENCHMARK(BM_DecodeBlockPerBlock);

void BM_DecodeBlockOneCall(benchmark::State& bench) {
  const std::vector<std::uint32_t> words = MakeBlocks(BlockCount);
  std::vector<std::int16_t> samples(BlockCount * SamplesPerBlock);
  for (auto _ : bench) {
    const std::uint32_t* in = words.data();
    std::int16_t* out = samples.data();
    DecoderState state{};
    state.BlockSize = MonoBlockSize;
    DecodeBlock(out, in, static_cast<std::uint32_t>(samples.size() * 2),
                static_cast<std::uint32_t>(words.size() * 4), state);
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * BlockCount * SamplesPerBlock);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * BlockCount * SamplesPerBlock * 2);
}
BENCHMARK(BM_DecodeBlockOneCall);

// The textbook decoder, step arithmetic and both clamps per sample, for comparison.
void BM_ArithmeticDecode(benchmark::State& bench) {
  const std::vector<std::uint32_t> words = MakeBlocks(BlockCount);
  std::vector<std::int16_t> samples(BlockCount * 64);
  for (auto _ : bench) {
    std::int16_t* out = samples.data();
    for (std::uint32_t b = 0; b < BlockCount; ++b) {
      const std::uint32_t* block = words.data() + b * 9;
      ReferenceCoder coder{static_cast<std::int16_t>(block[0] & 0xFFFF),
                           std::min<std::int32_t>((block[0] >> 16) & 0xFF, MaxStepIndex)};
      *out++ = static_cast<std::int16_t>(coder.predictor);
      for (std::uint32_t k = 0; k < 63; ++k) {
        coder.Apply((block[1 + k / 8] >> (4 * (k % 8))) & 0xF);
        *out++ = static_cast<std::int16_t>(coder.predictor);
      }
    }
    benchmark::DoNotOptimize(samples.data());
    benchmark::ClobberMemory();
  }
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * BlockCount * 64);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * BlockCount * 128);
}
BENCHMARK(BM_ArithmeticDecode);

// decode_mono's whole per-file path on a 16384-block file (576 KiB in, 2 MiB out) in a temporary
// directory; console output goes to /dev/null.
void BM_DecodeFile(benchmark::State& bench) {
  constexpr std::uint32_t FileBlocks = 16384;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("decode-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path previous = fs::current_path();
  fs::current_path(dir);
  {
    std::vector<std::uint32_t> words = MakeBlocks(FileBlocks);
    words[0] &= 0xFFFF;  // a file starts at step index 0
    // Written as any program would write it: the programs' console and the library's file streams
    // cannot meet in one source (each is its own side's), and this one needs the console.
    std::ofstream file("bench.ima", std::ios::binary);
    file.write(reinterpret_cast<const char*>(words.data()),
               static_cast<std::streamsize>(words.size() * 4));
  }
  LoadTextTable();
  const int devNull = open("/dev/null", O_WRONLY);
  ConsoleRedirect(devNull, false);
  const FoundFile found{"bench.ima", "bench.ima"};
  const adpcm_block_options settings = SettingsFromEnvironment(nullptr, nullptr);
  for (auto _ : bench) DecodeFile(found, settings);
  ConsoleFlush();
  close(devNull);
  fs::current_path(previous);
  fs::remove_all(dir);
  bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations()) * FileBlocks * 64);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * FileBlocks * 128);
}
BENCHMARK(BM_DecodeFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
