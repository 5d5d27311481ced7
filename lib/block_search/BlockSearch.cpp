#include "block_search/BlockSearch.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "block_search/SearchLevels.h"
#include "common/AdpcmFormat.h"

namespace adpcm::search {

namespace {

using batch::ChainOutput;
using batch::ChainState;
using batch::CodeSample;
using batch::NextStep;
using batch::StepOf;

// Frames 1..63 are searched; the 64th code codes the silent 65th sample greedily afterwards.
inline constexpr std::int32_t SearchedCodes = batch::CodesPerBlock - 1;
inline constexpr std::int32_t Magnitudes = CodeCount / 2;

// The amount a code of each magnitude moves the predictor by, per step index: the decoder's
// step / 8 plus the step, half and quarter step its bits select.
inline constexpr auto MoveTable = [] {
  std::array<std::array<std::int32_t, Magnitudes>, StepCount> table{};
  for (std::size_t index = 0; index < table.size(); ++index) {
    const std::int32_t step = StepTable[index];
    for (std::size_t m = 0; m < Magnitudes; ++m) {
      std::int32_t move = step >> 3;
      if ((m & CodeStepBit) != 0) move += step;
      if ((m & CodeHalfStepBit) != 0) move += step >> 1;
      if ((m & CodeQuarterStepBit) != 0) move += step >> 2;
      table[index][m] = move;
    }
  }
  return table;
}();

// Codes are tried in the order of the predictor moves they decode to: place -8 is the largest
// move down (sign set, magnitude 7), place 7 the largest move up.
inline constexpr std::int32_t LowestPlace = -Magnitudes;
inline constexpr std::int32_t HighestPlace = Magnitudes - 1;

inline std::uint32_t CodeAtPlace(std::int32_t place) {
  return place >= 0 ? static_cast<std::uint32_t>(place)
                    : CodeSignBit | static_cast<std::uint32_t>(-1 - place);
}
inline std::int32_t PlaceOfCode(std::uint32_t code) {
  const auto magnitude = static_cast<std::int32_t>(code & (CodeSignBit - 1));
  return (code & CodeSignBit) != 0 ? -1 - magnitude : magnitude;
}

inline std::int32_t ClampSample(std::int32_t value) {
  return std::clamp(value, SampleMin, SampleMax);
}
inline std::int32_t NextIndex(std::int32_t index, std::uint32_t code) {
  return std::clamp(index + static_cast<std::int32_t>(IndexTable[code]), 0, MaxStepIndex);
}

inline std::int64_t Square(std::int32_t value) {
  return static_cast<std::int64_t>(value) * value;
}

// The greedy code of sample from state, leaving state as it was.
inline std::uint32_t GreedyCode(std::int32_t sample, const ChainState& state) {
  ChainState copy = state;
  return CodeSample<NextStep::Lean>(sample, copy);
}

// One channel's frames 0..63 of one block, read once into a flat array.
struct ChainInput {
  std::array<std::int32_t, batch::CodesPerBlock> frame{};
};

// The codes of one chain, 64 of them, and the start index they were coded from.
struct ChainCodes {
  std::int32_t start = 0;
  std::array<std::uint8_t, batch::CodesPerBlock> code{};
};

// The greedy coding of frames 1..63 from a start index: its squared error, and the state after it.
struct GreedyRun {
  std::int64_t cost = 0;
  ChainState end{};
};

GreedyRun RunGreedy(const ChainInput& input, std::int32_t start, std::uint8_t* codes) {
  ChainState state{input.frame[0], start, StepOf(start)};
  std::int64_t cost = 0;
  for (std::int32_t k = 1; k <= SearchedCodes; ++k) {
    const std::int32_t sample = input.frame[static_cast<std::size_t>(k)];
    const std::uint32_t code = CodeSample<NextStep::Lean>(sample, state);
    if (codes != nullptr) codes[k - 1] = static_cast<std::uint8_t>(code);
    cost += Square(sample - state.predictor);
  }
  return {cost, state};
}

// The 64th code: the silent 65th sample coded greedily from where the 63rd left the chain.
std::uint8_t SilenceCode(const ChainState& end) {
  return static_cast<std::uint8_t>(GreedyCode(0, end));
}

// A beam (M-algorithm) search over the codes of frames 1..63 from one start state: after each
// frame the `width` cheapest distinct (predictor, step index) states survive, each having tried
// the codes within `radius` places of its greedy code.
//
// The order is total, so the result is the same whatever the order of the work: survivors are
// ranked by (cost, predictor, step index), which no two distinct states share, and of two paths
// to the same state the cheaper one stays, or at equal cost the one from the better-ranked
// survivor, or from the same survivor the lower place.
class Beam {
 public:
  // Returns the cost of the best path and writes its 63 codes and its end state.
  std::int64_t Run(const ChainInput& input, std::int32_t start, std::int32_t width,
                   std::int32_t radius, std::uint8_t* codes, ChainState& end) {
    survivors_[0] = Survivor{0, input.frame[0], start};
    std::int32_t count = 1;
    for (std::int32_t k = 1; k <= SearchedCodes; ++k) {
      const std::int32_t sample = input.frame[static_cast<std::size_t>(k)];
      const std::int32_t made = Expand(sample, count, radius);
      count = Select(made, width, k - 1);
    }
    // survivors_ is ranked: the first is the cheapest.
    end = ChainState{survivors_[0].predictor, survivors_[0].index, StepOf(survivors_[0].index)};
    std::int32_t slot = 0;
    for (std::int32_t k = SearchedCodes - 1; k >= 0; --k) {
      const Trace& trace = trace_[static_cast<std::size_t>(k)][static_cast<std::size_t>(slot)];
      codes[k] = trace.code;
      slot = trace.parent;
    }
    return survivors_[0].cost;
  }

 private:
  struct Survivor {
    std::int64_t cost;
    std::int32_t predictor;
    std::int32_t index;
  };
  struct Candidate {
    std::int64_t cost;
    std::int32_t predictor;
    std::int32_t index;
    std::int32_t parent;  // the survivor's rank
    std::uint32_t code;
  };
  struct Trace {
    std::uint8_t parent;
    std::uint8_t code;
  };

  static constexpr std::int32_t MaxCandidates = MaxWidth * CodeCount;
  // Open addressing over (predictor, step index), at most half full.
  static constexpr std::uint32_t HashSize = 2 * MaxCandidates;
  static_assert((HashSize & (HashSize - 1)) == 0);

  static bool Ranks(const Candidate& a, const Candidate& b) {
    if (a.cost != b.cost) return a.cost < b.cost;
    if (a.predictor != b.predictor) return a.predictor < b.predictor;
    return a.index < b.index;
  }

  // Makes the children of the `count` survivors for sample, one per distinct state, into
  // candidates_; returns how many.
  std::int32_t Expand(std::int32_t sample, std::int32_t count, std::int32_t radius) {
    ++generation_;
    if (generation_ == 0) {  // the stamps wrapped: clear them once in 2^32 samples
      stamp_.fill(0);
      generation_ = 1;
    }
    std::int32_t made = 0;
    for (std::int32_t s = 0; s < count; ++s) {
      const Survivor& parent = survivors_[static_cast<std::size_t>(s)];
      const ChainState state{parent.predictor, parent.index, StepOf(parent.index)};
      const std::int32_t greedy = PlaceOfCode(GreedyCode(sample, state));
      const std::int32_t low = std::max(LowestPlace, greedy - radius);
      const std::int32_t high = std::min(HighestPlace, greedy + radius);
      const auto& moves = MoveTable[static_cast<std::size_t>(parent.index)];
      for (std::int32_t place = low; place <= high; ++place) {
        const std::uint32_t code = CodeAtPlace(place);
        const std::int32_t move = moves[code & (CodeSignBit - 1)];
        const std::int32_t predictor =
            ClampSample(place >= 0 ? parent.predictor + move : parent.predictor - move);
        const std::int32_t index = NextIndex(parent.index, code);
        const std::int64_t cost = parent.cost + Square(sample - predictor);
        const auto key = static_cast<std::uint32_t>(predictor - SampleMin) << 7 |
                         static_cast<std::uint32_t>(index);
        std::uint32_t h = (key * 2654435761U) >> 16 & (HashSize - 1);
        while (true) {
          if (stamp_[h] != generation_) {
            stamp_[h] = generation_;
            slot_[h] = made;
            candidates_[static_cast<std::size_t>(made++)] =
                Candidate{cost, predictor, index, s, code};
            break;
          }
          Candidate& held = candidates_[static_cast<std::size_t>(slot_[h])];
          if (held.predictor == predictor && held.index == index) {
            // Survivors and places are visited in rank order, so at equal cost the one held
            // came first and stays.
            if (cost < held.cost) held = Candidate{cost, predictor, index, s, code};
            break;
          }
          h = (h + 1) & (HashSize - 1);
        }
      }
    }
    return made;
  }

  // Keeps the `width` best of the `made` candidates as the ranked survivors of frame k + 1 and
  // records how each was reached.
  std::int32_t Select(std::int32_t made, std::int32_t width, std::int32_t k) {
    Candidate* const first = candidates_.data();
    const std::int32_t kept = std::min(made, width);
    std::partial_sort(first, first + kept, first + made, Ranks);
    auto& trace = trace_[static_cast<std::size_t>(k)];
    for (std::int32_t r = 0; r < kept; ++r) {
      const Candidate& c = candidates_[static_cast<std::size_t>(r)];
      survivors_[static_cast<std::size_t>(r)] = Survivor{c.cost, c.predictor, c.index};
      trace[static_cast<std::size_t>(r)] =
          Trace{static_cast<std::uint8_t>(c.parent), static_cast<std::uint8_t>(c.code)};
    }
    return kept;
  }

  // Each is written before it is read; only the stamps need a start value.
  std::array<Survivor, MaxWidth> survivors_;
  std::array<Candidate, MaxCandidates> candidates_;
  std::array<std::uint32_t, HashSize> stamp_{};
  std::array<std::int32_t, HashSize> slot_;
  std::uint32_t generation_ = 0;
  std::array<std::array<Trace, MaxWidth>, SearchedCodes> trace_;
};
static_assert(MaxWidth <= 256, "a survivor's rank fits in its trace byte");

void Search(const ChainInput& input, std::int32_t start, const LevelPlan& plan, Beam& beam,
            ChainCodes& best) {
  // Every start, or the one fixed, coded greedily and ranked by cost (then by index).
  std::array<std::int64_t, StepCount> greedyCost{};
  std::array<std::int32_t, StepCount> order{};
  std::int32_t starts = 0;
  for (std::int32_t s = 0; s < StepCount; ++s) {
    if (start != FreeStart && s != start) continue;
    greedyCost[static_cast<std::size_t>(s)] = RunGreedy(input, s, nullptr).cost;
    order[static_cast<std::size_t>(starts++)] = s;
  }
  std::stable_sort(order.begin(), order.begin() + starts, [&](std::int32_t a, std::int32_t b) {
    return greedyCost[static_cast<std::size_t>(a)] < greedyCost[static_cast<std::size_t>(b)];
  });

  best.start = order[0];
  GreedyRun greedy = RunGreedy(input, best.start, best.code.data());
  std::int64_t bestCost = greedy.cost;
  ChainState bestEnd = greedy.end;

  if (plan.starts > 0) {
    std::array<std::uint8_t, batch::CodesPerBlock> codes{};
    for (std::int32_t r = 0; r < std::min(plan.starts, starts); ++r) {
      const std::int32_t s = order[static_cast<std::size_t>(r)];
      ChainState end{};
      const std::int64_t cost = beam.Run(input, s, plan.width, plan.radius, codes.data(), end);
      if (cost < bestCost) {  // at equal cost the better-ranked start stays
        bestCost = cost;
        bestEnd = end;
        best.start = s;
        best.code = codes;
      }
    }
  }
  best.code[SearchedCodes] = SilenceCode(bestEnd);
}

void SearchChainWith(Beam& beam, const std::int16_t* frames, std::ptrdiff_t stride,
                     std::int32_t start, std::int32_t level, ChainOutput& out) {
  ChainInput input;
  for (std::size_t k = 0; k < input.frame.size(); ++k) {
    input.frame[k] = frames[static_cast<std::ptrdiff_t>(k) * stride];
  }
  ChainCodes codes;
  Search(input, start, LevelPlans[static_cast<std::size_t>(level)], beam, codes);

  out.header = static_cast<std::uint32_t>(codes.start) << HeaderStepShift |
               static_cast<std::uint16_t>(frames[0]);
  for (std::size_t w = 0; w < out.words.size(); ++w) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < CodesPerWord; ++j) {
      word |= static_cast<std::uint32_t>(codes.code[w * CodesPerWord + j]) << (CodeBits * j);
    }
    out.words[w] = word;
  }
}

}  // namespace

void SearchChain(const std::int16_t* frames, std::ptrdiff_t stride, std::int32_t start,
                 std::int32_t level, ChainOutput& out) {
  Beam beam;
  SearchChainWith(beam, frames, stride, start, level, out);
}

void SearchBlocks(std::int32_t level, const std::int16_t* pcm, std::size_t blockCount,
                  std::int32_t channels, std::uint8_t* blocks, std::int32_t firstStart0,
                  std::int32_t firstStart1) {
  const std::size_t pieceSamples = std::size_t{FramesPerPiece} * static_cast<std::size_t>(channels);
  const auto blockSize = static_cast<std::size_t>(BlockSizeFor(channels));
  Beam beam;
  for (std::size_t b = 0; b < blockCount; ++b) {
    for (std::int32_t c = 0; c < channels; ++c) {
      const std::int32_t start = b > 0 ? FreeStart : (c == 0 ? firstStart0 : firstStart1);
      ChainOutput out;
      SearchChainWith(beam, pcm + b * pieceSamples + c, channels, start, level, out);
      batch::StoreChain(out, channels, c, blocks + b * blockSize);
    }
  }
}

}  // namespace adpcm::search
