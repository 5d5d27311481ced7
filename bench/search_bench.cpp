// Speed of the search encoder per quality level, in times real time of one channel on one thread
// (audio seconds coded per second), on a second of realistic mono audio: every level's cost per
// block, which is what a file's time is made of, since the blocks are searched one by one.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "block_search/BlockSearch.h"
#include "block_search/SearchLevels.h"
#include "common/AdpcmFormat.h"
#include "tests/support/TestSignals.h"

using namespace adpcm;

namespace {

constexpr std::size_t OneSecondOfBlocks = SampleRate / FramesPerPiece;

void BM_SearchLevel(benchmark::State& state) {
  const auto level = static_cast<std::int32_t>(state.range(0));
  static const std::vector<std::int16_t> pcm =
      test_signals::MakeChannel(test_signals::Kind::Mixed, OneSecondOfBlocks, 1);
  std::vector<std::uint8_t> blocks(OneSecondOfBlocks * MonoBlockSize);
  for (auto _ : state) {
    search::SearchBlocks(level, pcm.data(), OneSecondOfBlocks, 1, blocks.data(), 0, 0);
    benchmark::DoNotOptimize(blocks.data());
  }
  // One iteration codes OneSecondOfBlocks * 64 / 44100 seconds of audio.
  state.counters["x_real_time"] = benchmark::Counter(
      static_cast<double>(OneSecondOfBlocks * FramesPerPiece) / SampleRate,
      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SearchLevel)->DenseRange(1, search::MaxLevel)->Unit(benchmark::kMillisecond);

}  // namespace
