// Speed of the search encoder per quality level and kernel path, in times real time of one
// channel on one thread (audio seconds coded per second), on a second of realistic mono audio:
// every level's cost per block, which is what a file's time is made of, since the blocks are
// searched one by one. The general search (levels with more than one path per index) runs the
// same code on every path; "reference" is the general search at every level.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "block_search/BlockSearch.h"
#include "block_search/SearchLevels.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "tests/support/TestSignals.h"

using namespace adpcm;

namespace {

constexpr std::size_t OneSecondOfBlocks = SampleRate / FramesPerPiece;

const std::vector<std::int16_t>& Pcm() {
  static const std::vector<std::int16_t> pcm =
      test_signals::MakeChannel(test_signals::Kind::Mixed, OneSecondOfBlocks, 1);
  return pcm;
}

void SetRealTime(benchmark::State& state) {
  // One iteration codes OneSecondOfBlocks * 64 / 44100 seconds of audio.
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(OneSecondOfBlocks * FramesPerPiece) / SampleRate,
      benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SearchLevel(benchmark::State& state, KernelPath path, std::int32_t level) {
  if (!KernelPathSupported(path)) {
    state.SkipWithError("path not supported by this processor");
    return;
  }
  std::vector<std::uint8_t> blocks(OneSecondOfBlocks * MonoBlockSize);
  for (auto _ : state) {
    search::SearchBlocks(path, level, Pcm().data(), OneSecondOfBlocks, 1, blocks.data(), 0, 0);
    benchmark::DoNotOptimize(blocks.data());
  }
  SetRealTime(state);
}

void BM_ReferenceSearch(benchmark::State& state, std::int32_t level) {
  batch::ChainOutput out;
  for (auto _ : state) {
    for (std::size_t b = 0; b < OneSecondOfBlocks; ++b) {
      search::ReferenceSearchChain(Pcm().data() + b * FramesPerPiece, 1,
                                   b == 0 ? 0 : search::FreeStart, level, out);
      benchmark::DoNotOptimize(out);
    }
  }
  SetRealTime(state);
}

// Names are built by appending: g++ 12 at -O3 takes "literal" + std::string&& for an overlapping
// copy and warns.
std::string BenchmarkName(std::string_view path, std::int32_t level) {
  std::string name = "SearchLevel/";
  name += path;
  name += '/';
  name += std::to_string(level);
  return name;
}

void Register() {
  for (std::int32_t level = 1; level <= search::MaxLevel; ++level) {
    for (const KernelPath path : AllKernelPaths) {
      benchmark::RegisterBenchmark(BenchmarkName(KernelPathName(path), level).c_str(),
                                   BM_SearchLevel, path, level)
          ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark(BenchmarkName("reference", level).c_str(), BM_ReferenceSearch,
                                 level)
        ->Unit(benchmark::kMillisecond);
  }
}

const bool registered = (Register(), true);

}  // namespace
