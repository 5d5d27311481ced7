#include "block_search/BlockSearch.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <utility>

#include "block_search/IndexSweep.h"
#include "block_search/SearchLevels.h"
#include "block_search/SearchSteps.h"
#include "common/AdpcmFormat.h"

namespace adpcm::search {

namespace {

using batch::ChainOutput;
using batch::ChainState;
using batch::CodeSample;
using batch::NextStep;
using batch::StepOf;

// The greedy code of sample from state, leaving state as it was.
inline std::uint32_t GreedyCode(std::int32_t sample, const ChainState& state) {
  ChainState copy = state;
  return CodeSample<NextStep::Lean>(sample, copy);
}

// The 64th code: the silent 65th sample coded greedily from where the 63rd left the chain.
std::uint8_t SilenceCode(const ChainState& end) {
  return static_cast<std::uint8_t>(GreedyCode(0, end));
}

// A path the search could choose, known before it starts: the greedy codes from one start. Its
// cost bounds the search (Allowance), and it is the answer where no path the search keeps is
// cheaper.
struct KnownPath {
  std::uint64_t cost = 0;
  ChainCodes codes;
  ChainState end{};
};

// The greedy codes of count chains, chain i from starts[i], into known[i]: a frame of every
// chain at a time, so that the chains' steps, each waiting on the one before, overlap.
void GreedyPaths(const ChainInput* inputs, const std::int32_t* starts, std::size_t count,
                 KnownPath* known) {
  for (std::size_t i = 0; i < count; ++i) {
    known[i].cost = 0;
    known[i].codes.start = starts[i];
    known[i].end = ChainState{inputs[i].frame[0], starts[i], StepOf(starts[i])};
  }
  for (std::size_t k = 1; k <= SearchedCodes; ++k) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::int32_t sample = inputs[i].frame[k];
      ChainState& state = known[i].end;
      known[i].codes.code[k - 1] =
          static_cast<std::uint8_t>(CodeSample<NextStep::Lean>(sample, state));
      known[i].cost += SquaredError(sample - state.predictor);
    }
  }
}

// Where a free start likely pays: the first index whose step reaches the mean move of the first
// few frames. The greedy codes from there follow the block at once, so their cost is close to
// what the search finds and drops most paths early.
std::int32_t LikelyStart(const ChainInput& input) {
  constexpr std::int32_t Frames = 8;
  std::int32_t moved = 0;
  for (std::size_t k = 1; k <= Frames; ++k) moved += std::abs(input.frame[k] - input.frame[k - 1]);
  std::int32_t index = 0;
  while (index < MaxStepIndex && StepOf(index) < moved / Frames) ++index;
  return index;
}

// What a chain's codes cost: the squared errors of frames 1..63, decoded from its start.
std::uint64_t CostOf(const ChainInput& input, const ChainCodes& codes) {
  std::int32_t predictor = input.frame[0];
  std::int32_t index = codes.start;
  std::uint64_t cost = 0;
  for (std::size_t k = 1; k <= SearchedCodes; ++k) {
    const std::uint32_t code = codes.code[k - 1];
    const std::int32_t move = MoveTable[static_cast<std::size_t>(index)][code & (CodeSignBit - 1)];
    predictor = ClampSample((code & CodeSignBit) != 0 ? predictor - move : predictor + move);
    index = NextIndex(index, code);
    cost += SquaredError(input.frame[k] - predictor);
  }
  return cost;
}

// The level whose paths bound the levels that keep more than one path per index: every code
// from one path per index, the sweep's widest search, close to what they find at a small share
// of their time.
inline constexpr LevelPlan BoundPlan{1, MaxRadius};

std::int32_t KnownStart(const ChainInput& input, std::int32_t start) {
  return start == FreeStart ? LikelyStart(input) : start;
}

// A trellis search over the codes of frames 1..63: after each frame, for every step index, the
// `depth` cheapest paths that reach it with distinct predictors survive, each having tried the
// codes within `radius` places of its greedy code. Keeping survivors per step index rather than
// by cost alone keeps the paths that hold a large step while it costs them a little, which is
// what a sudden full-scale jump later in the block needs; and a free start is just every index
// of the first column, so the search chooses the block's start index as it chooses its codes.
// A path that costs more than a known one (the bound) is never offered (Allowance).
//
// The order is total, so the result is the same whatever the order of the work: the paths at one
// index are ranked by (cost, predictor), which no two of them share; of two paths to the same
// state the cheaper one stays, or at equal cost the one met first, parents being visited by
// index and rank and each parent's codes by place; and the best path at the end is the cheapest,
// then the one at the lowest index, then with the lowest predictor.
class Trellis {
 public:
  // Writes the best path's start index, its 63 codes and its end state; leaves them as they
  // were where every path costs more than bound (Allowance).
  void Run(const ChainInput& input, std::int32_t start, std::uint64_t bound, const LevelPlan& plan,
           ChainCodes& codes, ChainState& end) {
    depth_ = plan.depth;
    Column& first = columns_[0];
    first.count.fill(0);
    for (std::int32_t index = 0; index < StepCount; ++index) {
      if (start != FreeStart && index != start) continue;
      first.count[static_cast<std::size_t>(index)] = 1;
      first.node[Slot(index, 0)] = Node{0, input.frame[0], 0, 0};
    }
    Allowance allowance(bound);
    for (std::int32_t k = 1; k <= SearchedCodes; ++k) {
      allowance.Spend(Expand(input.frame[static_cast<std::size_t>(k)], plan.radius,
                             allowance.Budget(), columns_[static_cast<std::size_t>((k - 1) & 1)],
                             columns_[static_cast<std::size_t>(k & 1)],
                             trace_[static_cast<std::size_t>(k - 1)]));
    }

    const Column& last = columns_[SearchedCodes & 1];
    std::int32_t bestSlot = -1;
    for (std::int32_t index = 0; index < StepCount; ++index) {
      // The first of an index is its cheapest.
      if (last.count[static_cast<std::size_t>(index)] == 0) continue;
      const std::size_t slot = Slot(index, 0);
      if (bestSlot < 0 || last.node[slot].cost < last.node[static_cast<std::size_t>(bestSlot)].cost) {
        bestSlot = static_cast<std::int32_t>(slot);
      }
    }
    if (bestSlot < 0) return;
    const Node& best = last.node[static_cast<std::size_t>(bestSlot)];
    const std::int32_t endIndex = bestSlot / depth_;
    end = ChainState{best.predictor, endIndex, StepOf(endIndex)};
    std::int32_t slot = bestSlot;
    for (std::int32_t k = SearchedCodes - 1; k >= 0; --k) {
      const Trace& trace = trace_[static_cast<std::size_t>(k)][static_cast<std::size_t>(slot)];
      codes.code[static_cast<std::size_t>(k)] = trace.code;
      slot = trace.parent;
    }
    codes.start = slot / depth_;
  }

 private:
  struct Node {
    std::uint32_t cost;
    std::int32_t predictor;
    std::int32_t parent;  // the slot of the path's node in the column before
    std::uint32_t code;
  };
  // The survivors after one frame: at index i, count[i] nodes in slots i * depth.., ranked.
  struct Column {
    std::array<std::int32_t, StepCount> count;
    std::array<Node, StepCount * MaxDepth> node;
  };
  struct Trace {
    std::uint16_t parent;
    std::uint8_t code;
  };

  std::size_t Slot(std::int32_t index, std::int32_t rank) const {
    return static_cast<std::size_t>(index * depth_ + rank);
  }

  // One frame: the paths of to from those of from, none costing more than budget. Returns the
  // cheapest one's cost, which is taken off them all (DeadCost where there is none).
  std::uint32_t Expand(std::int32_t sample, std::int32_t radius, std::uint32_t budget,
                       const Column& from, Column& to,
                       std::array<Trace, StepCount * MaxDepth>& trace) {
    to.count.fill(0);
    for (std::int32_t index = 0; index < StepCount; ++index) {
      const std::int32_t parents = from.count[static_cast<std::size_t>(index)];
      const auto& moves = MoveTable[static_cast<std::size_t>(index)];
      const std::int32_t step = StepOf(index);
      for (std::int32_t rank = 0; rank < parents; ++rank) {
        const std::size_t parentSlot = Slot(index, rank);
        const Node& parent = from.node[parentSlot];
        std::int32_t low = LowestPlace;
        std::int32_t high = HighestPlace;
        if (radius < MaxRadius) {  // the widest radius tries every code, whatever the greedy one
          const std::int32_t greedy = GreedyPlace(sample - parent.predictor, step);
          low = std::max(LowestPlace, greedy - radius);
          high = std::min(HighestPlace, greedy + radius);
        }
        for (std::int32_t place = low; place <= high; ++place) {
          const std::uint32_t code = CodeAtPlace(place);
          const std::int32_t move = moves[code & (CodeSignBit - 1)];
          const std::int32_t predictor =
              ClampSample(place >= 0 ? parent.predictor + move : parent.predictor - move);
          const std::uint32_t cost = parent.cost + SquaredError(sample - predictor);
          if (cost > budget) continue;
          Offer(to, NextIndex(index, code),
                Node{cost, predictor, static_cast<std::int32_t>(parentSlot), code});
        }
      }
    }
    std::uint32_t cheapest = DeadCost;
    for (std::int32_t index = 0; index < StepCount; ++index) {
      for (std::int32_t rank = 0; rank < to.count[static_cast<std::size_t>(index)]; ++rank) {
        const Node& node = to.node[Slot(index, rank)];
        trace[Slot(index, rank)] =
            Trace{static_cast<std::uint16_t>(node.parent), static_cast<std::uint8_t>(node.code)};
        cheapest = std::min(cheapest, node.cost);
      }
    }
    for (std::int32_t index = 0; index < StepCount; ++index) {
      for (std::int32_t rank = 0; rank < to.count[static_cast<std::size_t>(index)]; ++rank) {
        Node& node = to.node[Slot(index, rank)];
        node.cost = Rebased(node.cost, cheapest);
      }
    }
    return cheapest;
  }

  static bool Before(const Node& a, const Node& b) {
    return a.cost != b.cost ? a.cost < b.cost : a.predictor < b.predictor;
  }

  // Puts a path into the ranked list of its index, if it is one of the depth best.
  void Offer(Column& column, std::int32_t index, const Node& path) {
    std::int32_t& count = column.count[static_cast<std::size_t>(index)];
    Node* const list = &column.node[Slot(index, 0)];
    if (depth_ == 1) {  // the common case, without the list walk: the same outcome
      if (count == 0) {
        count = 1;
        list[0] = path;
      } else if (Before(path, list[0])) {
        list[0] = path;
      }
      return;
    }
    // A full list whose last path ranks before this one keeps its paths: every path in it is
    // then at most as costly, so one to the same state would also turn this one away.
    if (count == depth_ && !Before(path, list[count - 1])) return;
    std::int32_t at = count;  // where the path goes in, before the ranks are restored
    for (std::int32_t r = 0; r < count; ++r) {
      if (list[r].predictor == path.predictor) {
        if (path.cost >= list[r].cost) return;  // the same state, reached as cheaply before
        at = r;
        break;
      }
    }
    if (at == count) {
      if (count < depth_) {
        ++count;
      } else {
        if (!Before(path, list[count - 1])) return;
        at = count - 1;
      }
    }
    // Moves the path up to its rank; only it can be out of place.
    while (at > 0 && Before(path, list[at - 1])) {
      list[at] = list[at - 1];
      --at;
    }
    list[at] = path;
  }

  std::int32_t depth_ = 1;
  std::array<Column, 2> columns_;
  std::array<std::array<Trace, StepCount * MaxDepth>, SearchedCodes> trace_;
};
static_assert(StepCount * MaxDepth <= 65536, "a slot fits in its trace");

// The work areas of both searches, allocated once per call: together a few hundred KiB, too
// much for the stack of a caller's thread.
struct Searchers {
  explicit Searchers(KernelPath asked) : path(UsableKernelPath(asked)), sweep(path) {}

  // Whether a level's paths are found by the index sweep. The sweep does more work per index
  // than the general search does per path, which vectors repay; without them (the scalar path)
  // it is the faster of the two only where every code is tried.
  bool Sweeps(const LevelPlan& plan) const {
    return plan.depth == 1 && (path != KernelPath::Scalar || plan.radius == MaxRadius);
  }

  KernelPath path;
  Trellis trellis;
  IndexSweep sweep;
};

ChainInput ReadChain(const std::int16_t* frames, std::ptrdiff_t stride) {
  ChainInput input;
  for (std::size_t k = 0; k < input.frame.size(); ++k) {
    input.frame[k] = frames[static_cast<std::ptrdiff_t>(k) * stride];
  }
  return input;
}

// A searched chain's words: the header (first frame, start index) and the codes, the 64th coding
// the silent 65th sample from where the path ended.
void WriteChain(const ChainInput& input, ChainCodes& codes, const ChainState& end,
                ChainOutput& out) {
  codes.code[SearchedCodes] = SilenceCode(end);
  out.header = static_cast<std::uint32_t>(codes.start) << HeaderStepShift |
               static_cast<std::uint16_t>(input.frame[0]);
  for (std::size_t w = 0; w < out.words.size(); ++w) {
    std::uint32_t word = 0;
    for (std::size_t j = 0; j < CodesPerWord; ++j) {
      word |= static_cast<std::uint32_t>(codes.code[w * CodesPerWord + j]) << (CodeBits * j);
    }
    out.words[w] = word;
  }
}

// reference: always the general search, even where the sweep finds the same paths faster.
void SearchChainWith(Searchers& searchers, const std::int16_t* frames, std::ptrdiff_t stride,
                     std::int32_t start, std::int32_t level, bool reference, ChainOutput& out) {
  const ChainInput input = ReadChain(frames, stride);
  const LevelPlan& plan = LevelPlans[static_cast<std::size_t>(level)];
  const std::int32_t knownStart = KnownStart(input, start);
  KnownPath known;
  GreedyPaths(&input, &knownStart, 1, &known);
  const auto search = [&](const LevelPlan& searched) {
    if (!reference && searchers.Sweeps(searched)) {
      const IndexSweep::Chain chain{&input, start, known.cost, &known.codes, &known.end};
      searchers.sweep.Run(&chain, 1, searched.radius);
    } else {
      searchers.trellis.Run(input, start, known.cost, searched, known.codes, known.end);
    }
  };
  if (plan.depth > 1) {
    search(BoundPlan);
    known.cost = CostOf(input, known.codes);
  }
  search(plan);
  WriteChain(input, known.codes, known.end, out);
}

}  // namespace

void SearchChain(KernelPath path, const std::int16_t* frames, std::ptrdiff_t stride,
                 std::int32_t start, std::int32_t level, ChainOutput& out) {
  const auto searchers = std::make_unique<Searchers>(path);
  SearchChainWith(*searchers, frames, stride, start, level, false, out);
}

void ReferenceSearchChain(const std::int16_t* frames, std::ptrdiff_t stride, std::int32_t start,
                          std::int32_t level, ChainOutput& out) {
  const auto searchers = std::make_unique<Searchers>(KernelPath::Scalar);
  SearchChainWith(*searchers, frames, stride, start, level, true, out);
}

void SearchBlocks(KernelPath path, std::int32_t level, const std::int16_t* pcm,
                  std::size_t blockCount, std::int32_t channels, std::uint8_t* blocks,
                  std::int32_t firstStart0, std::int32_t firstStart1) {
  const std::size_t pieceSamples = std::size_t{FramesPerPiece} * static_cast<std::size_t>(channels);
  const auto blockSize = static_cast<std::size_t>(BlockSizeFor(channels));
  const auto searchers = std::make_unique<Searchers>(path);
  const LevelPlan& plan = LevelPlans[static_cast<std::size_t>(level)];
  const auto startOf = [&](std::size_t b, std::int32_t c) {
    return b > 0 ? FreeStart : (c == 0 ? firstStart0 : firstStart1);
  };
  // The levels that keep more than one path per index are bounded by what one path per index
  // finds (the sweep, below), then searched one chain at a time.
  const bool deep = plan.depth > 1;
  const LevelPlan& swept = deep ? BoundPlan : plan;
  if (!searchers->Sweeps(swept)) {
    for (std::size_t b = 0; b < blockCount; ++b) {
      for (std::int32_t c = 0; c < channels; ++c) {
        ChainOutput out;
        SearchChainWith(*searchers, pcm + b * pieceSamples + c, channels, startOf(b, c), level,
                        false, out);
        batch::StoreChain(out, channels, c, blocks + b * blockSize);
      }
    }
    return;
  }
  // The sweep takes the chains a lane each, sixteen at a time. A frame works out the step
  // indices where any of the sixteen has a path, so chains of a like level go together: of a
  // window of chains (each block's channels in turn), ranked by how far their samples move
  // from one to the next, each sixteen in rank are searched side by side.
  constexpr auto Lanes = static_cast<std::size_t>(IndexSweep::MaxChains);
  constexpr std::size_t Window = 4 * Lanes;
  std::array<ChainInput, Window> inputs;
  std::array<std::int32_t, Window> starts;
  std::array<std::int32_t, Window> knownStarts;
  std::array<KnownPath, Window> known;
  std::array<std::pair<std::uint32_t, std::size_t>, Window> ranked;
  std::array<IndexSweep::Chain, Lanes> chains;
  const auto width = static_cast<std::size_t>(channels);
  const std::size_t chainCount = blockCount * width;
  for (std::size_t first = 0; first < chainCount; first += Window) {
    const std::size_t count = std::min(Window, chainCount - first);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t b = (first + i) / width;
      const auto c = static_cast<std::size_t>((first + i) % width);
      inputs[i] = ReadChain(pcm + b * pieceSamples + c, channels);
      starts[i] = startOf(b, static_cast<std::int32_t>(c));
      knownStarts[i] = KnownStart(inputs[i], starts[i]);
      std::uint32_t motion = 0;
      for (std::size_t k = 1; k < inputs[i].frame.size(); ++k) {
        const std::int32_t move = inputs[i].frame[k] - inputs[i].frame[k - 1];
        motion += static_cast<std::uint32_t>(move < 0 ? -move : move);
      }
      ranked[i] = {motion, i};
    }
    GreedyPaths(inputs.data(), knownStarts.data(), count, known.data());
    std::sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(count));
    for (std::size_t group = 0; group < count; group += Lanes) {
      const std::size_t lanes = std::min(Lanes, count - group);
      for (std::size_t l = 0; l < lanes; ++l) {
        const std::size_t i = ranked[group + l].second;
        chains[l] = {&inputs[i], starts[i], known[i].cost, &known[i].codes, &known[i].end};
      }
      searchers->sweep.Run(chains.data(), static_cast<std::int32_t>(lanes), swept.radius);
    }
    if (deep) {
      for (std::size_t i = 0; i < count; ++i) {
        known[i].cost = CostOf(inputs[i], known[i].codes);
        searchers->trellis.Run(inputs[i], starts[i], known[i].cost, plan, known[i].codes,
                               known[i].end);
      }
    }
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t b = (first + i) / width;
      const auto c = static_cast<std::int32_t>((first + i) % width);
      ChainOutput out;
      WriteChain(inputs[i], known[i].codes, known[i].end, out);
      batch::StoreChain(out, channels, c, blocks + b * blockSize);
    }
  }
}

}  // namespace adpcm::search
