// A sweep kernel file's side of the family (SweepKernels.h): the frame, written once as plain
// loops over the chains of a row that the compiler turns into vector code at the width of the
// path. Included only by kernel files, each of which defines ADPCM_SWEEP_TARGET (the path's
// target attribute, or nothing) first and ends with
//   template struct SweepKernels<KernelPath::ItsPath>;
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "block_search/SearchLevels.h"
#include "block_search/SweepKernels.h"

#ifndef ADPCM_SWEEP_TARGET
#error "a sweep kernel file defines ADPCM_SWEEP_TARGET before it includes this file"
#endif

#if defined(__clang__)
#define ADPCM_SWEEP_INDEPENDENT _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define ADPCM_SWEEP_INDEPENDENT _Pragma("GCC ivdep")
#else
#define ADPCM_SWEEP_INDEPENDENT
#endif

namespace adpcm::search {

namespace {

// The magnitudes that move the index up, and how far: 4 -> +2 .. 7 -> +8.
inline constexpr std::int32_t FirstUp = 4;
inline constexpr std::int32_t UpOffset(std::int32_t magnitude) { return 2 * (magnitude - 3); }
static_assert(IndexTable[FirstUp] == UpOffset(FirstUp) && IndexTable[7] == UpOffset(7) &&
              IndexTable[0] == -1 && IndexTable[3] == -1);
static_assert(SweepRows::Below >= UpOffset(7));

// The best candidate for one index so far, in the general search's order: cheaper, then the
// lower predictor; a later candidate (a higher parent or place) never displaces an equal one.
struct Best {
  std::uint32_t cost = DeadCost;
  std::int32_t predictor = 0;
  std::int32_t code = 0;

  void Consider(bool valid, std::uint32_t candidateCost, std::int32_t candidatePredictor,
                std::int32_t candidateCode) {
    // Bitwise, not short-circuit: no branch in the loop.
    const bool better = valid & ((candidateCost < cost) |
                                 ((candidateCost == cost) & (candidatePredictor < predictor)));
    cost = better ? candidateCost : cost;
    predictor = better ? candidatePredictor : predictor;
    code = better ? candidateCode : code;
  }
};

inline std::int32_t MagnitudeOf(std::int32_t place) {
  return place >= 0 ? place : -1 - place;
}

// The move of a magnitude 0..3 code at step: step / 8 plus the half and quarter step its bits
// select (MoveTable's sums, worked out in the lane).
inline std::int32_t LowMove(std::int32_t magnitude, std::int32_t step) {
  return (step >> 3) + ((magnitude & 2) != 0 ? step >> 1 : 0) +
         ((magnitude & 1) != 0 ? step >> 2 : 0);
}

// The code is all a kernel's trace holds: its parent is the index it moves from to this one.
inline std::int32_t CodeOf(std::int32_t place) {
  return static_cast<std::int32_t>(CodeAtPlace(place));
}

// The nearest of the candidates from one parent that lead to one index. They share the parent's
// cost, and their predictors ascend with their places, so the first of the least error (the
// places tried in ascending order) is the cheapest in the search's order, and only it is offered.
struct Nearest {
  std::int32_t key = NoKey;
  std::int32_t place = 0;
  std::int32_t moved = 0;

  void Try(std::int32_t candidateKey, std::int32_t candidatePlace, std::int32_t candidateMoved) {
    const bool nearer = candidateKey < key;
    key = nearer ? candidateKey : key;
    place = nearer ? candidatePlace : place;
    moved = nearer ? candidateMoved : moved;
  }
  void OfferTo(Best& best, bool alive, std::uint32_t cost, std::int32_t sample) const {
    best.Consider(alive & (key != NoKey), cost + SquaredError(sample - moved), moved,
                  CodeOf(place));
  }
};

// Constant per row: the step of its index, and the move of each magnitude (0 outside the table).
struct SweepTables {
  std::array<std::int32_t, SweepRows::Count> step{};
  std::array<std::array<std::int32_t, Magnitudes>, SweepRows::Count> move{};
};
inline constexpr SweepTables MakeTables() {
  SweepTables tables;
  for (std::int32_t row = SweepRows::Below; row < SweepRows::Below + StepCount; ++row) {
    const auto index = static_cast<std::size_t>(row - SweepRows::Below);
    tables.step[static_cast<std::size_t>(row)] = StepTable[index];
    tables.move[static_cast<std::size_t>(row)] = MoveTable[index];
  }
  return tables;
}
inline constexpr SweepTables Tables = MakeTables();

// A frame is one pass over the rows of step indices, each row a whole vector of chains, so that
// every vector is full whatever the chains' paths. With one path per index, the path that
// reaches index j is the cheapest of a fixed set of candidates: the codes of magnitude 7, 6, 5
// and 4 from the paths at j - 8, j - 6, j - 4 and j - 2, then the nearest of those of magnitude
// 0..3 from the path at j + 1, in that order (the general search's, parents by index). Index 0
// is also reached from index 0, and index 88 from 81..88 by codes that would move past it: those
// two take their whole set of parents.
//
// Radius 0..3, or MaxRadius for every code. Only the frame carries the path's target: the
// helpers and lambdas it calls have none, so that they may be inlined into it (a function is
// never inlined into one with fewer instruction sets) and vectorized with it. Everything in the
// loops over the chains is branch-free, and those loops are marked free of dependences between
// iterations, which they are: each chain's lane reads and writes only its own.
template <std::int32_t Radius>
ADPCM_SWEEP_TARGET SweepBand SweepFrame(const SweepFrameRows& rows) {
  constexpr bool AllCodes = Radius >= MaxRadius;
  constexpr std::int32_t Chains = SweepRows::Chains;
  constexpr std::int32_t Below = SweepRows::Below;
  using Position = std::size_t;
  using ChainRow = SweepRows::Row<std::int32_t>;

  const SweepColumn& __restrict from = *rows.from;
  SweepColumn& __restrict to = *rows.to;
  SweepRows::Column<std::int32_t>& __restrict greedyOf = *rows.greedy;
  auto& __restrict traceOf = *rows.trace;
  auto& __restrict clampedParent = *rows.clampedParent;
  ChainRow sample;
  for (std::int32_t c = 0; c < Chains; ++c) sample[static_cast<Position>(c)] = rows.sample[c];

  // Live parents at lowest..highest reach the indices lowest - 1 .. highest + 8 at most. Within
  // a radius, each reaches only the indices its codes within reach move it to, from the one its
  // smallest magnitude leads to (down by one for 0..3) to the one its largest leads to: the
  // candidates are worked out between the lowest and the highest of those.
  const std::int32_t lowest = rows.band.lowest;
  const std::int32_t highest = rows.band.highest;
  std::int32_t first = std::max(0, lowest + IndexTable[0]);
  std::int32_t last = std::min(MaxStepIndex, highest + IndexTable[7]);
  const auto at = [](std::int32_t index) { return static_cast<Position>(index + Below); };

  if constexpr (!AllCodes) {
    // Per chain, the lowest and the highest index a live parent reaches; none where none lives.
    constexpr std::int32_t Nowhere = 2 * StepCount;
    ChainRow lowestReach;
    ChainRow highestReach;
    lowestReach.fill(Nowhere);
    highestReach.fill(-Nowhere);
    const auto moveOf = [](std::int32_t magnitude) {
      return magnitude >= FirstUp ? UpOffset(magnitude) : std::int32_t{-1};
    };
    for (std::int32_t index = lowest; index <= highest; ++index) {
      const std::int32_t step = Tables.step[at(index)];
      const ChainRow& predictor = from.predictor[at(index)];
      const SweepRows::Row<std::uint32_t>& cost = from.cost[at(index)];
      ChainRow& greedy = greedyOf[at(index)];
      ADPCM_SWEEP_INDEPENDENT
      for (Position c = 0; c < Chains; ++c) {
        const std::int32_t place = GreedyPlace(sample[c] - predictor[c], step);
        greedy[c] = place;
        // The places in reach, low..high, and the least and the most magnitude among them: a
        // place's magnitude is its bits flipped where it is negative, and where low and high
        // differ in sign the places between hold magnitude 0.
        const std::int32_t low = place - Radius < LowestPlace ? LowestPlace : place - Radius;
        const std::int32_t high = place + Radius > HighestPlace ? HighestPlace : place + Radius;
        const std::int32_t lowMagnitude = low ^ (low >> 31);
        const std::int32_t highMagnitude = high ^ (high >> 31);
        const std::int32_t least =
            (low ^ high) < 0 ? 0 : (lowMagnitude < highMagnitude ? lowMagnitude : highMagnitude);
        const std::int32_t most = lowMagnitude > highMagnitude ? lowMagnitude : highMagnitude;
        const bool alive = cost[c] != DeadCost;
        const std::int32_t down = alive ? index + moveOf(least) : Nowhere;
        const std::int32_t up = alive ? index + moveOf(most) : -Nowhere;
        lowestReach[c] = down < lowestReach[c] ? down : lowestReach[c];
        highestReach[c] = up > highestReach[c] ? up : highestReach[c];
      }
    }
    std::int32_t reachFrom = Nowhere;
    std::int32_t reachTo = -Nowhere;
    for (Position c = 0; c < Chains; ++c) {
      reachFrom = std::min(reachFrom, lowestReach[c]);
      reachTo = std::max(reachTo, highestReach[c]);
    }
    // A code that would move past either end of the table stops there.
    first = std::max(first, std::min(reachFrom, MaxStepIndex));
    last = std::min(last, std::max(reachTo, 0));
    if (first > last) {  // no live parent
      first = 0;
      last = -1;
    }
  }

  // The nearest of the candidates of magnitudes Low..High of either sign from the parent at row
  // s, within reach of its greedy code: all of them lead to the same index.
  const auto offerFrom = [&]<std::int32_t Low, std::int32_t High>(
                             std::integer_sequence<std::int32_t, Low, High>, Best& best,
                             Position s, Position c) {
    const std::uint32_t cost = from.cost[s][c];
    const std::int32_t predictor = from.predictor[s][c];
    const std::int32_t greedy = AllCodes ? 0 : greedyOf[s][c];
    Nearest nearest;
    // Places in ascending order: -1 - High .. -1 - Low, then Low .. High.
    const auto tryPlace = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T>) {
      constexpr std::int32_t Count = High - Low + 1;
      constexpr std::int32_t Place = T < Count ? -1 - (High - T) : Low + (T - Count);
      constexpr std::int32_t Magnitude = Place < 0 ? -1 - Place : Place;
      const std::int32_t move = Tables.move[s][Magnitude];
      const std::int32_t moved = ClampSample(Place < 0 ? predictor - move : predictor + move);
      const bool reach = AllCodes || ((Place >= greedy - Radius) & (Place <= greedy + Radius));
      nearest.Try(reach ? ErrorKey(sample[c] - moved) : NoKey, Place, moved);
    };
    [&]<std::int32_t... T>(std::integer_sequence<std::int32_t, T...>) {
      (tryPlace(std::integral_constant<std::int32_t, T>{}), ...);
    }(std::make_integer_sequence<std::int32_t, 2 * (High - Low + 1)>{});
    nearest.OfferTo(best, cost != DeadCost, cost, sample[c]);
  };

  // The code of magnitude M from the parent at row s: either sign where every code is tried;
  // within a radius of 3 only the place on the greedy code's side can be in reach.
  const auto offerUp = [&]<std::int32_t M>(std::integral_constant<std::int32_t, M>, Best& best,
                                           Position s, Position c) {
    const std::uint32_t cost = from.cost[s][c];
    const std::int32_t predictor = from.predictor[s][c];
    const std::int32_t move = Tables.move[s][M];
    const bool alive = cost != DeadCost;
    if constexpr (AllCodes) {
      // Of the pair, the move up is the later candidate and never the lower predictor, so it
      // is kept only where it is strictly cheaper.
      const std::int32_t down = ClampSample(predictor - move);
      const std::int32_t up = ClampSample(predictor + move);
      const bool takeUp = ErrorKey(sample[c] - up) < ErrorKey(sample[c] - down);
      const std::int32_t moved = takeUp ? up : down;
      best.Consider(alive, cost + SquaredError(sample[c] - moved), moved,
                    CodeOf(takeUp ? M : -1 - M));
    } else {
      const std::int32_t greedy = greedyOf[s][c];
      const bool negative = greedy < 0;
      const std::int32_t place = negative ? -1 - M : M;
      const std::int32_t distance = place > greedy ? place - greedy : greedy - place;
      const std::int32_t moved = ClampSample(negative ? predictor - move : predictor + move);
      best.Consider(alive & (distance <= Radius), cost + SquaredError(sample[c] - moved), moved,
                    CodeOf(place));
    }
  };

  // The nearest of the codes of magnitude 0..3 from the parent at row s: those within the radius
  // of its greedy code, or all of them.
  const auto offerDown = [&](Best& best, Position s, Position c) {
    const std::uint32_t cost = from.cost[s][c];
    const std::int32_t predictor = from.predictor[s][c];
    const std::int32_t step = Tables.step[s];
    const std::int32_t greedy = AllCodes ? 0 : greedyOf[s][c];
    const bool alive = cost != DeadCost;
    const auto placeAt = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T>) {
      return AllCodes ? T - FirstUp : greedy - Radius + T;
    };
    const auto inReach = [&](std::int32_t place) {
      return AllCodes || ((place >= -FirstUp) & (place < FirstUp));
    };
    const auto movedBy = [&](std::int32_t place) {
      const std::int32_t move = LowMove(MagnitudeOf(place), step);
      return ClampSample(place < 0 ? predictor - move : predictor + move);
    };
    if constexpr (Radius == 0) {
      const std::int32_t place = greedy;
      const std::int32_t moved = movedBy(place);
      best.Consider(alive & inReach(place), cost + SquaredError(sample[c] - moved), moved,
                    CodeOf(place));
    } else {
      Nearest nearest;
      const auto fromAbove = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T> t) {
        const std::int32_t place = placeAt(t);
        const std::int32_t moved = movedBy(place);
        nearest.Try(inReach(place) ? ErrorKey(sample[c] - moved) : NoKey, place, moved);
      };
      [&]<std::int32_t... T>(std::integer_sequence<std::int32_t, T...>) {
        (fromAbove(std::integral_constant<std::int32_t, T>{}), ...);
      }(std::make_integer_sequence<std::int32_t, AllCodes ? 2 * FirstUp : 2 * Radius + 1>{});
      nearest.OfferTo(best, alive, cost, sample[c]);
    }
  };

  // A path that costs more than its chain's budget is dropped as it is stored (DeadCost is over
  // every budget), and each chain's cheapest kept cost is gathered on the way, in a row of the
  // frame's own rather than through the caller's, which the stores could alias.
  SweepRows::Row<std::uint32_t> budget = *rows.budget;
  SweepRows::Row<std::uint32_t> cheapest;
  cheapest.fill(DeadCost);
  // The codes of a row are packed into its trace in a loop of their own: a byte store in the
  // loop that works them out would make the compiler take vectors of sixteen bytes for it all.
  ChainRow code;
  const auto store = [&](std::int32_t index, Position c, const Best& best, bool clamped) {
    const std::uint32_t kept = best.cost > budget[c] ? DeadCost : best.cost;
    to.cost[at(index)][c] = kept;
    to.predictor[at(index)][c] = best.predictor;
    cheapest[c] = kept < cheapest[c] ? kept : cheapest[c];
    code[c] = best.code | (clamped ? ClampedTrace : 0);
  };
  const auto pack = [&](std::int32_t index) {
    auto& trace = traceOf[static_cast<Position>(index)];
    for (Position c = 0; c < Chains; ++c) trace[c] = static_cast<std::uint8_t>(code[c]);
  };

  // Offers the candidates of one parent of a clamped end and notes the parent where they win.
  const auto offerEnd = [&]<std::int32_t Source, std::int32_t Low, std::int32_t High>(
                            std::integer_sequence<std::int32_t, Source, Low, High>, Best& best,
                            std::int32_t& parent, Position c) {
    const std::uint32_t before = best.cost;
    const std::int32_t beforePredictor = best.predictor;
    offerFrom(std::integer_sequence<std::int32_t, Low, High>{}, best, at(Source), c);
    const bool taken = (best.cost != before) | (best.predictor != beforePredictor);
    parent = taken ? Source : parent;
  };
  // Index 0: the codes that move down from index 0 (clamped) and from index 1.
  if (first == 0) {
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      Best best;
      std::int32_t parent = 0;
      offerEnd(std::integer_sequence<std::int32_t, 0, 0, FirstUp - 1>{}, best, parent, c);
      offerEnd(std::integer_sequence<std::int32_t, 1, 0, FirstUp - 1>{}, best, parent, c);
      store(0, c, best, true);
      clampedParent[0][c] = static_cast<std::uint8_t>(parent);
    }
    pack(0);
  }
  const std::int32_t middleFirst = std::max(first, 1);
  const std::int32_t middleLast = std::min(last, MaxStepIndex - 1);
  for (std::int32_t index = middleFirst; index <= middleLast; ++index) {
    const Position p = at(index);
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      Best best;
      offerUp(std::integral_constant<std::int32_t, 7>{}, best, p - UpOffset(7), c);
      offerUp(std::integral_constant<std::int32_t, 6>{}, best, p - UpOffset(6), c);
      offerUp(std::integral_constant<std::int32_t, 5>{}, best, p - UpOffset(5), c);
      offerUp(std::integral_constant<std::int32_t, FirstUp>{}, best, p - UpOffset(FirstUp), c);
      offerDown(best, p + 1, c);
      store(index, c, best, false);
    }
    pack(index);
  }
  // Index 88: from 80..88, the codes of magnitude 4..7 that reach it or would pass it.
  if (last == MaxStepIndex) {
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      Best best;
      std::int32_t parent = 0;
      [&]<std::int32_t... D>(std::integer_sequence<std::int32_t, D...>) {
        constexpr std::int32_t Lowest = MaxStepIndex - UpOffset(7);
        (offerEnd(std::integer_sequence<std::int32_t, Lowest + D,
                                        std::max(FirstUp, FirstUp - 1 + (UpOffset(7) - D + 1) / 2),
                                        Magnitudes - 1>{},
                  best, parent, c),
         ...);
      }(std::make_integer_sequence<std::int32_t, UpOffset(7) + 1>{});
      store(MaxStepIndex, c, best, true);
      clampedParent[1][c] = static_cast<std::uint8_t>(parent);
    }
    pack(MaxStepIndex);
  }
  // No path anywhere else.
  for (std::int32_t index = 0; index < first; ++index) to.cost[at(index)].fill(DeadCost);
  for (std::int32_t index = last + 1; index <= MaxStepIndex; ++index) {
    to.cost[at(index)].fill(DeadCost);
  }

  // Each chain's cheapest live cost taken off its live costs; the rows where a lane lives.
  *rows.cheapest = cheapest;
  SweepBand band{last + 1, first - 1};
  for (std::int32_t index = first; index <= last; ++index) {
    SweepRows::Row<std::uint32_t>& cost = to.cost[at(index)];
    std::uint32_t live = 0;
    for (Position c = 0; c < Chains; ++c) {
      live |= static_cast<std::uint32_t>(cost[c] != DeadCost);
      cost[c] = cost[c] != DeadCost ? Rebased(cost[c], cheapest[c]) : DeadCost;
    }
    band.lowest = live != 0 && index < band.lowest ? index : band.lowest;
    band.highest = live != 0 ? index : band.highest;
  }
  return band;
}

}  // namespace

template <KernelPath P>
ADPCM_SWEEP_TARGET SweepBand SweepKernels<P>::Frame(std::int32_t radius,
                                                        const SweepFrameRows& rows) {
  switch (radius) {
    case 0: return SweepFrame<0>(rows);
    case 1: return SweepFrame<1>(rows);
    case 2: return SweepFrame<2>(rows);
    case 3: return SweepFrame<3>(rows);
    default: return SweepFrame<MaxRadius>(rows);
  }
}

}  // namespace adpcm::search
