// Every level's search, as the encode calls run it, against the general search alone (the plain
// reference), block by block: the same header and the same codes, from a free start and from
// fixed ones, on signals that exercise the clamped ends of the step table and of the predictor.
// And the reference itself against a second, plainer statement of the same search.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "block_search/BlockSearch.h"
#include "block_search/SearchLevels.h"
#include "block_search/SearchSteps.h"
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

// The sweep searches many chains side by side, a lane each: what one chain gets must not depend
// on the chains beside it. A stereo run whose channels differ (rails beside music, clipped
// squares beside noise), long enough for full groups and a short last one, from fixed and free
// first starts, against the reference one chain at a time.
TEST_P(SearchPaths, ChainsSearchedSideBySideGetWhatEachGetsAlone) {
  const KernelPath path = GetParam();
  if (!KernelPathSupported(path)) {
    GTEST_SKIP() << "this processor lacks the " << KernelPathName(path) << " path";
  }
  const std::vector<Signal> signals = Signals();
  std::vector<std::int16_t> left;
  std::vector<std::int16_t> right;
  for (std::size_t s = 0; s < signals.size(); ++s) {
    const std::vector<std::int16_t>& a = signals[s].pcm;
    const std::vector<std::int16_t>& b = signals[(s + 3) % signals.size()].pcm;
    const std::size_t frames = std::min(a.size(), b.size());
    left.insert(left.end(), a.begin(), a.begin() + static_cast<std::ptrdiff_t>(frames));
    right.insert(right.end(), b.begin(), b.begin() + static_cast<std::ptrdiff_t>(frames));
  }
  const std::size_t blocks = left.size() / Frames;
  std::vector<std::int16_t> pcm(blocks * Frames * 2);
  for (std::size_t f = 0; f < blocks * Frames; ++f) {
    pcm[2 * f] = left[f];
    pcm[2 * f + 1] = right[f];
  }
  const std::size_t blockSize = BlockSizeFor(2);
  for (std::int32_t level = 1; level <= MaxLevel; ++level) {
    if (LevelPlans[static_cast<std::size_t>(level)].depth != 1) continue;
    for (const auto& [start0, start1] : {std::pair{0, 0}, std::pair{FreeStart, MaxStepIndex}}) {
      std::vector<std::uint8_t> searched(blocks * blockSize);
      SearchBlocks(path, level, pcm.data(), blocks, 2, searched.data(), start0, start1);
      std::vector<std::uint8_t> alone(blocks * blockSize);
      for (std::size_t b = 0; b < blocks; ++b) {
        for (std::int32_t c = 0; c < 2; ++c) {
          const std::int32_t start = b > 0 ? FreeStart : (c == 0 ? start0 : start1);
          batch::ChainOutput out;
          ReferenceSearchChain(pcm.data() + b * Frames * 2 + static_cast<std::size_t>(c), 2,
                               start, level, out);
          batch::StoreChain(out, 2, c, alone.data() + b * blockSize);
        }
      }
      ASSERT_EQ(searched, alone) << "level " << level << ", " << blocks << " blocks, starts "
                                 << start0 << " and " << start1;
    }
  }
}

// The search stated a second way, plainly and slowly, as the reference is not written: every
// candidate of a frame gathered first, in the order the search meets them (parents by index and
// rank, each parent's codes by place); of the candidates that reach the same state (index and
// predictor) the cheapest kept, the first met on a tie; then each index's survivors ranked by
// cost and predictor and cut to the level's depth. The reference keeps short ranked lists up to
// date one candidate at a time instead, and may skip work only where the outcome is the same.
struct PlainChain {
  std::int32_t start = 0;
  std::array<std::uint32_t, SearchedCodes> code{};
};

PlainChain PlainSearch(const std::int16_t* frames, std::int32_t start, const LevelPlan& plan) {
  struct Node {
    std::int32_t index;
    std::uint32_t cost;
    std::int32_t predictor;
    std::size_t parent;  // its place in the column before
    std::uint32_t code;
  };
  std::vector<std::vector<Node>> columns(1);
  for (std::int32_t index = 0; index < StepCount; ++index) {
    if (start == FreeStart || index == start) columns[0].push_back({index, 0, frames[0], 0, 0});
  }
  std::vector<Node> met;
  std::vector<Node> atIndex;
  for (std::size_t k = 1; k <= SearchedCodes; ++k) {
    const std::int32_t sample = frames[k];
    const std::vector<Node>& from = columns.back();
    met.clear();
    for (std::size_t p = 0; p < from.size(); ++p) {
      const Node& parent = from[p];
      std::int32_t low = LowestPlace;
      std::int32_t high = HighestPlace;
      if (plan.radius < MaxRadius) {
        const std::int32_t greedy = GreedyPlace(
            sample - parent.predictor, StepTable[static_cast<std::size_t>(parent.index)]);
        low = std::max(low, greedy - plan.radius);
        high = std::min(high, greedy + plan.radius);
      }
      for (std::int32_t place = low; place <= high; ++place) {
        const std::uint32_t code = CodeAtPlace(place);
        const std::int32_t move =
            MoveTable[static_cast<std::size_t>(parent.index)][code & (CodeSignBit - 1)];
        const std::int32_t predictor =
            ClampSample(place >= 0 ? parent.predictor + move : parent.predictor - move);
        met.push_back({NextIndex(parent.index, code),
                       parent.cost + SquaredError(sample - predictor), predictor, p, code});
      }
    }
    // Stable: within a state, equal costs stay in the order they were met.
    std::stable_sort(met.begin(), met.end(), [](const Node& a, const Node& b) {
      if (a.index != b.index) return a.index < b.index;
      if (a.predictor != b.predictor) return a.predictor < b.predictor;
      return a.cost < b.cost;
    });
    std::vector<Node> to;
    for (std::size_t i = 0; i < met.size();) {
      atIndex.clear();
      std::size_t j = i;
      for (; j < met.size() && met[j].index == met[i].index; ++j) {
        if (j == i || met[j].predictor != met[j - 1].predictor) atIndex.push_back(met[j]);
      }
      std::sort(atIndex.begin(), atIndex.end(), [](const Node& a, const Node& b) {
        return a.cost != b.cost ? a.cost < b.cost : a.predictor < b.predictor;
      });
      atIndex.resize(std::min(atIndex.size(), static_cast<std::size_t>(plan.depth)));
      to.insert(to.end(), atIndex.begin(), atIndex.end());
      i = j;
    }
    std::uint32_t cheapest = DeadCost;
    for (const Node& node : to) cheapest = std::min(cheapest, node.cost);
    for (Node& node : to) node.cost = Rebased(node.cost, cheapest);
    columns.push_back(std::move(to));
  }
  // The cheapest path at the end, the first of the column (the lowest index) on a tie.
  const std::vector<Node>& last = columns.back();
  std::size_t at = 0;
  for (std::size_t n = 1; n < last.size(); ++n) {
    if (last[n].cost < last[at].cost) at = n;
  }
  PlainChain chain;
  for (std::size_t k = SearchedCodes; k >= 1; --k) {
    const Node& node = columns[k][at];
    chain.code[k - 1] = node.code;
    at = node.parent;
  }
  chain.start = columns[0][at].index;
  return chain;
}

// What a path of a block costs: the squared errors of frames 1..63, decoded from its start.
std::uint64_t PathCost(const std::int16_t* frames, std::int32_t start,
                       const std::array<std::uint32_t, SearchedCodes>& codes) {
  std::int32_t predictor = frames[0];
  std::int32_t index = start;
  std::uint64_t cost = 0;
  for (std::size_t k = 1; k <= SearchedCodes; ++k) {
    const std::uint32_t code = codes[k - 1];
    const std::int32_t move = MoveTable[static_cast<std::size_t>(index)][code & (CodeSignBit - 1)];
    predictor = ClampSample((code & CodeSignBit) != 0 ? predictor - move : predictor + move);
    index = NextIndex(index, code);
    cost += SquaredError(frames[k] - predictor);
  }
  return cost;
}

// The greedy encoder's codes for frames 1..63 from a start.
std::array<std::uint32_t, SearchedCodes> GreedyCodes(const std::int16_t* frames,
                                                     std::int32_t start) {
  batch::ChainState state{frames[0], start, batch::StepOf(start)};
  std::array<std::uint32_t, SearchedCodes> codes{};
  for (std::size_t k = 1; k <= SearchedCodes; ++k) {
    codes[k - 1] = batch::CodeSample<batch::NextStep::Lean>(frames[k], state);
  }
  return codes;
}

// The level that keeps one path per index and tries every code.
std::int32_t WidestSingleLevel() {
  for (std::int32_t level = 1; level <= MaxLevel; ++level) {
    const LevelPlan& plan = LevelPlans[static_cast<std::size_t>(level)];
    if (plan.depth == 1 && plan.radius == MaxRadius) return level;
  }
  return 0;
}

// The search drops the paths that cost more than a path it knows before it starts, and gives
// that path where none is left. So it gives what the plain ranking finds, except where the known
// path is cheaper: then that path, which is the greedy codes from a likely start where one path
// per index is kept, and what the widest such level finds where more are.
TEST(SearchLevels, TheReferenceKeepsThePathsAPlainRankingKeeps) {
  const std::vector<Signal> signals = Signals();
  std::size_t knownWins = 0;
  for (std::int32_t level = 1; level <= MaxLevel; ++level) {
    const LevelPlan& plan = LevelPlans[static_cast<std::size_t>(level)];
    for (const Signal& signal : signals) {
      // The rails' pieces differ from block to block; one block of the others is enough.
      const std::size_t blocks = signal.name == "rails" ? signal.pcm.size() / Frames : 1;
      for (std::size_t b = 0; b < blocks; ++b) {
        for (const std::int32_t start : {FreeStart, 0, MaxStepIndex}) {
          const std::int16_t* frames = signal.pcm.data() + b * Frames;
          batch::ChainOutput reference;
          ReferenceSearchChain(frames, 1, start, level, reference);
          const PlainChain plain = PlainSearch(frames, start, plan);
          const std::string where = "level " + std::to_string(level) + ", " + signal.name +
                                    ", block " + std::to_string(b) + ", start " +
                                    std::to_string(start);
          const auto found = static_cast<std::int32_t>(reference.header >> HeaderStepShift);
          std::array<std::uint32_t, SearchedCodes> codes{};
          for (std::size_t k = 0; k < SearchedCodes; ++k) {
            codes[k] = reference.words[k / CodesPerWord] >> (CodeBits * (k % CodesPerWord)) &
                       (CodeCount - 1);
          }
          if (found == plain.start && codes == plain.code) continue;
          ASSERT_TRUE(start == FreeStart || found == start) << where;
          if (plan.depth == 1) {
            ASSERT_EQ(codes, GreedyCodes(frames, found)) << where << ": neither the plain path "
                                                         << "nor a greedy one";
          } else {
            batch::ChainOutput bound;
            ReferenceSearchChain(frames, 1, start, WidestSingleLevel(), bound);
            ASSERT_EQ(reference.header, bound.header) << where;
            ASSERT_EQ(reference.words, bound.words) << where << ": neither the plain path nor "
                                                    << "the one of a path per index";
          }
          ASSERT_LT(PathCost(frames, found, codes), PathCost(frames, plain.start, plain.code))
              << where;
          ++knownWins;
        }
      }
    }
  }
  // The signals hold blocks where the merged paths all cost more than the known one.
  EXPECT_GT(knownWins, 0U);
}

INSTANTIATE_TEST_SUITE_P(KernelPaths, SearchPaths, ::testing::ValuesIn(AllKernelPaths),
                         [](const ::testing::TestParamInfo<KernelPath>& param) {
                           return std::string(KernelPathName(param.param));
                         });

}  // namespace

}  // namespace adpcm::search
