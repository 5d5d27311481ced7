// Every level's search, as the encode calls run it, against the general search alone (the plain
// reference), block by block: the same header and the same codes, from a free start and from
// fixed ones, on signals that exercise the clamped ends of the step table and of the predictor.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "block_search/BlockSearch.h"
#include "block_search/SearchLevels.h"
#include "tests/support/TestSignals.h"

namespace adpcm::search {

namespace {

using test_signals::Kind;

constexpr std::size_t Frames = 64;

struct Signal {
  std::string name;
  std::vector<std::int16_t> pcm;  // whole blocks of one channel
};

// Pieces that push paths to the rails: the predictor clamped at both ends (where codes tie), a
// step index held at 88 or 0, and jumps between the extremes.
std::vector<std::int16_t> RailPieces() {
  std::vector<std::int16_t> pcm;
  const auto piece = [&](auto sampleAt) {
    for (std::size_t k = 0; k < Frames; ++k) pcm.push_back(static_cast<std::int16_t>(sampleAt(k)));
  };
  piece([](std::size_t k) { return k % 2 == 0 ? 32767 : -32768; });
  piece([](std::size_t) { return 32767; });
  piece([](std::size_t) { return -32768; });
  piece([](std::size_t k) { return k < 32 ? -32768 : 32767; });
  piece([](std::size_t k) { return k % 8 < 4 ? 32767 : -32768; });
  piece([](std::size_t k) { return k == 63 ? 32767 : 0; });
  piece([](std::size_t k) { return static_cast<int>(k % 3) - 1; });
  return pcm;
}

std::vector<Signal> Signals() {
  std::vector<Signal> signals = {{"rails", RailPieces()}};
  const std::array<std::pair<const char*, Kind>, 6> kinds = {{{"mixed", Kind::Mixed},
                                                               {"square", Kind::FullScaleSquare},
                                                               {"clipped", Kind::Clipped},
                                                               {"sweep", Kind::Sweep},
                                                               {"noise", Kind::WhiteNoise},
                                                               {"random", Kind::RandomInt16}}};
  for (const auto& [name, kind] : kinds) {
    signals.push_back({name, test_signals::MakeChannel(kind, 12, 7)});
  }
  return signals;
}

class SearchPaths : public ::testing::TestWithParam<KernelPath> {};

TEST_P(SearchPaths, EveryLevelFindsTheReferenceSearchsBlocks) {
  const KernelPath path = GetParam();
  if (!KernelPathSupported(path)) {
    GTEST_SKIP() << "this processor lacks the " << KernelPathName(path) << " path";
  }
  const std::vector<Signal> signals = Signals();
  for (std::int32_t level = 1; level <= MaxLevel; ++level) {
    // The deep levels run the reference itself; a few blocks show they reach it.
    const std::size_t blocksTried = LevelPlans[static_cast<std::size_t>(level)].depth == 1 ? 12 : 2;
    for (const Signal& signal : signals) {
      const std::size_t blocks = std::min(blocksTried, signal.pcm.size() / Frames);
      for (std::size_t b = 0; b < blocks; ++b) {
        for (const std::int32_t start : {FreeStart, 0, 40, MaxStepIndex}) {
          batch::ChainOutput fast;
          batch::ChainOutput reference;
          const std::int16_t* frames = signal.pcm.data() + b * Frames;
          SearchChain(path, frames, 1, start, level, fast);
          ReferenceSearchChain(frames, 1, start, level, reference);
          ASSERT_EQ(fast.header, reference.header)
              << "level " << level << ", " << signal.name << ", block " << b << ", start " << start;
          ASSERT_EQ(fast.words, reference.words)
              << "level " << level << ", " << signal.name << ", block " << b << ", start " << start;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(KernelPaths, SearchPaths, ::testing::ValuesIn(AllKernelPaths),
                         [](const ::testing::TestParamInfo<KernelPath>& param) {
                           return std::string(KernelPathName(param.param));
                         });

}  // namespace

}  // namespace adpcm::search
