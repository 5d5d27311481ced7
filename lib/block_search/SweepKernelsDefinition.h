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

// The helpers a frame's loops call are inlined by force: a call left in a loop over the chains
// keeps it from being vectorized, and which ones the compiler inlines unasked changes with the
// optimisation level.
#if defined(__GNUC__)
#define ADPCM_SWEEP_INLINE __attribute__((always_inline))
#else
#define ADPCM_SWEEP_INLINE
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

// The step of each index, 32 bits wide, as the lanes look it up.
inline constexpr auto Steps = [] {
  std::array<std::int32_t, StepCount> steps{};
  for (std::size_t index = 0; index < steps.size(); ++index) steps[index] = StepTable[index];
  return steps;
}();

// The move of a code of magnitude M at step: MoveTable's sum, worked out in the lane.
template <std::int32_t M>
inline std::int32_t MoveAt(std::int32_t step) {
  return (step >> 3) + ((M & 4) != 0 ? step : 0) + ((M & 2) != 0 ? step >> 1 : 0) +
         ((M & 1) != 0 ? step >> 2 : 0);
}

// A frame is one pass over the rows, each row a whole vector of chains in the rows of their own
// reckoning (SweepRows), so that every vector is full whatever the chains' paths. With one path
// per index, the path that reaches index j is the cheapest of a fixed set of candidates: the
// codes of magnitude 7, 6, 5 and 4 from the paths at j - 8, j - 6, j - 4 and j - 2, then the
// nearest of those of magnitude 0..3 from the path at j + 1, in that order (the general
// search's, parents by index). A lane's rows keep the distances between indices, so a row takes
// its candidates from the same rows below and above it in every lane. Index 0 is also reached
// from index 0, and index 88 from 81..88 by codes that would move past it: those two, whose rows
// differ from lane to lane, are worked out lane by lane, from their whole set of parents.
//
// Radius 0..3, or MaxRadius for every code. Only the frame carries the path's target: the
// helpers and lambdas it calls have none, so that they may be inlined into it (a function is
// never inlined into one with fewer instruction sets) and vectorized with it. Everything in the
// loops over the chains of a row is branch-free, and those loops are marked free of dependences
// between iterations, which they are: each chain's lane reads and writes only its own.
template <std::int32_t Radius>
ADPCM_SWEEP_TARGET SweepBand SweepFrame(const SweepFrameRows& rows) {
  constexpr bool AllCodes = Radius >= MaxRadius;
  constexpr std::int32_t Chains = SweepRows::Chains;
  constexpr std::int32_t Lowest = SweepRows::Lowest;
  constexpr std::int32_t Count = SweepRows::Count;
  using Position = std::size_t;
  using ChainRow = SweepRows::Row<std::int32_t>;

  SweepColumn& __restrict from = *rows.from;
  SweepColumn& __restrict to = *rows.to;
  SweepRows::Column<std::int32_t>& __restrict greedyOf = *rows.greedy;
  SweepRows::Column<std::int32_t>& __restrict stepOf = *rows.step;
  auto& __restrict traceOf = *rows.trace;
  auto& __restrict clampedParent = *rows.clampedParent;
  ChainRow sample;
  for (std::int32_t c = 0; c < Chains; ++c) sample[static_cast<Position>(c)] = rows.sample[c];
  const ChainRow base = *rows.base;
  const auto at = [](std::int32_t row) { return static_cast<Position>(row); };
  // A row's index in each lane.
  const auto indexIn = [&](std::int32_t row, Position c) ADPCM_SWEEP_INLINE {
    return row - Lowest + base[c];
  };

  // Live parents at lowest..highest reach the rows lowest - 1 .. highest + 8 at most.
  const std::int32_t lowest = rows.band.lowest;
  const std::int32_t highest = rows.band.highest;
  std::int32_t first = lowest - 1;
  std::int32_t last = std::min(highest + UpOffset(7), Count - 2);
  // The step of a row's index in a lane (that of 88 above the table: no path is there).
  const auto stepIn = [&](std::int32_t row, Position c) ADPCM_SWEEP_INLINE {
    const std::int32_t index = indexIn(row, c);
    return Steps[static_cast<Position>(index < MaxStepIndex ? index : MaxStepIndex)];
  };

  if constexpr (AllCodes) {
    for (std::int32_t row = lowest; row <= highest; ++row) {
      ChainRow& stepAt = stepOf[at(row)];
      for (Position c = 0; c < Chains; ++c) stepAt[c] = stepIn(row, c);
    }
  } else {
    // Within a radius, each parent reaches only the indices its codes within reach move it to,
    // from the one its smallest magnitude leads to (down by one for 0..3) to the one its largest
    // leads to: the candidates are worked out between the lowest and the highest of those.
    // Per chain, the lowest and the highest row a live parent reaches; none where none lives.
    constexpr std::int32_t Nowhere = 2 * Count;
    ChainRow lowestReach;
    ChainRow highestReach;
    lowestReach.fill(Nowhere);
    highestReach.fill(-Nowhere);
    const auto moveOf = [](std::int32_t magnitude) {
      return magnitude >= FirstUp ? UpOffset(magnitude) : std::int32_t{-1};
    };
    for (std::int32_t row = lowest; row <= highest; ++row) {
      ChainRow& stepAt = stepOf[at(row)];
      const ChainRow& predictor = from.predictor[at(row)];
      const SweepRows::Row<std::uint32_t>& cost = from.cost[at(row)];
      ChainRow& greedy = greedyOf[at(row)];
      ADPCM_SWEEP_INDEPENDENT
      for (Position c = 0; c < Chains; ++c) {
        const std::int32_t step = stepIn(row, c);
        stepAt[c] = step;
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
        const std::int32_t down = alive ? row + moveOf(least) : Nowhere;
        const std::int32_t up = alive ? row + moveOf(most) : -Nowhere;
        lowestReach[c] = down < lowestReach[c] ? down : lowestReach[c];
        highestReach[c] = up > highestReach[c] ? up : highestReach[c];
      }
    }
    std::int32_t reachFrom = Nowhere;
    std::int32_t reachTo = -Nowhere;
    for (Position c = 0; c < Chains; ++c) {
      // A code that would move past either end of the table stops there.
      const std::int32_t rowOf0 = Lowest - base[c];
      const std::int32_t rowOf88 = rowOf0 + MaxStepIndex;
      const bool reaches = lowestReach[c] <= highestReach[c];
      const std::int32_t low = lowestReach[c] < rowOf0 ? rowOf0 : lowestReach[c];
      const std::int32_t high = highestReach[c] > rowOf88 ? rowOf88 : highestReach[c];
      const std::int32_t lowestRow = reaches ? (low > rowOf88 ? rowOf88 : low) : Nowhere;
      const std::int32_t highestRow = reaches ? (high < rowOf0 ? rowOf0 : high) : -Nowhere;
      reachFrom = lowestRow < reachFrom ? lowestRow : reachFrom;
      reachTo = highestRow > reachTo ? highestRow : reachTo;
    }
    first = std::max(first, reachFrom);
    last = std::min(last, reachTo);
  }
  if (first > last) {  // no live parent
    first = 0;
    last = -1;
  }

  // The nearest of the candidates of magnitudes Low..High of either sign from the parent at row
  // s, within reach of its greedy code: all of them lead to the same index. The moves are those
  // of moves, or where that is null of the lane's step (a table of constants would let the
  // compiler narrow the sums, and then not vectorize them).
  const auto offerFrom = [&]<std::int32_t Low, std::int32_t High>(
                             std::integer_sequence<std::int32_t, Low, High>, Best& best,
                             Position s, const std::array<std::int32_t, Magnitudes>* moves,
                             std::uint32_t cost, Position c) ADPCM_SWEEP_INLINE {
    const std::int32_t predictor = from.predictor[s][c];
    const std::int32_t step = moves != nullptr ? 0 : stepOf[s][c];
    const std::int32_t greedy = AllCodes ? 0 : greedyOf[s][c];
    Nearest nearest;
    // Places in ascending order: -1 - High .. -1 - Low, then Low .. High.
    const auto tryPlace = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T>)
                              ADPCM_SWEEP_INLINE {
      constexpr std::int32_t Places = High - Low + 1;
      constexpr std::int32_t Place = T < Places ? -1 - (High - T) : Low + (T - Places);
      constexpr std::int32_t Magnitude = Place < 0 ? -1 - Place : Place;
      const std::int32_t move = moves != nullptr ? (*moves)[Magnitude] : MoveAt<Magnitude>(step);
      const std::int32_t moved = ClampSample(Place < 0 ? predictor - move : predictor + move);
      const std::int32_t distance = Place > greedy ? Place - greedy : greedy - Place;
      nearest.Try(AllCodes || distance <= Radius ? ErrorKey(sample[c] - moved) : NoKey, Place,
                  moved);
    };
    [&]<std::int32_t... T>(std::integer_sequence<std::int32_t, T...>) ADPCM_SWEEP_INLINE {
      (tryPlace(std::integral_constant<std::int32_t, T>{}), ...);
    }(std::make_integer_sequence<std::int32_t, 2 * (High - Low + 1)>{});
    nearest.OfferTo(best, cost != DeadCost, cost, sample[c]);
  };

  // The code of magnitude M from the parent at row s: either sign where every code is tried;
  // within a radius of 3 only the place on the greedy code's side can be in reach.
  const auto offerUp = [&]<std::int32_t M>(std::integral_constant<std::int32_t, M>, Best& best,
                                           Position s, Position c) ADPCM_SWEEP_INLINE {
    const std::uint32_t cost = from.cost[s][c];
    const std::int32_t predictor = from.predictor[s][c];
    const std::int32_t move = MoveAt<M>(stepOf[s][c]);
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
  const auto offerDown = [&](Best& best, Position s, Position c) ADPCM_SWEEP_INLINE {
    const std::uint32_t cost = from.cost[s][c];
    const std::int32_t predictor = from.predictor[s][c];
    const std::int32_t step = stepOf[s][c];
    const std::int32_t greedy = AllCodes ? 0 : greedyOf[s][c];
    const bool alive = cost != DeadCost;
    const auto placeAt = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T>)
                             ADPCM_SWEEP_INLINE {
      return AllCodes ? T - FirstUp : greedy - Radius + T;
    };
    const auto inReach = [&](std::int32_t place) ADPCM_SWEEP_INLINE {
      return AllCodes || ((place >= -FirstUp) & (place < FirstUp));
    };
    const auto movedBy = [&](std::int32_t place) ADPCM_SWEEP_INLINE {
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
      const auto fromAbove = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T> t)
                                 ADPCM_SWEEP_INLINE {
        const std::int32_t place = placeAt(t);
        const std::int32_t moved = movedBy(place);
        nearest.Try(inReach(place) ? ErrorKey(sample[c] - moved) : NoKey, place, moved);
      };
      [&]<std::int32_t... T>(std::integer_sequence<std::int32_t, T...>) ADPCM_SWEEP_INLINE {
        (fromAbove(std::integral_constant<std::int32_t, T>{}), ...);
      }(std::make_integer_sequence<std::int32_t, AllCodes ? 2 * FirstUp : 2 * Radius + 1>{});
      nearest.OfferTo(best, alive, cost, sample[c]);
    }
  };

  // A path that costs more than its chain's budget is dropped as it is stored (DeadCost is over
  // every budget), and each chain's cheapest kept cost is gathered on the way, in a row of the
  // frame's own rather than through the caller's, which the stores could alias.
  const SweepRows::Row<std::uint32_t> budget = *rows.budget;
  SweepRows::Row<std::uint32_t> cheapest;
  cheapest.fill(DeadCost);
  // Where each lane's kept paths are, from the lowest row to the highest.
  ChainRow lowestLive;
  ChainRow highestLive;
  lowestLive.fill(Count);
  highestLive.fill(-1);
  const auto keep = [&](std::int32_t row, Position c, const Best& best,
                        bool inside) ADPCM_SWEEP_INLINE {
    const std::uint32_t kept = (inside & (best.cost <= budget[c])) ? best.cost : DeadCost;
    to.cost[at(row)][c] = kept;
    to.predictor[at(row)][c] = best.predictor;
    cheapest[c] = kept < cheapest[c] ? kept : cheapest[c];
  };
  // Where the lanes' kept paths are, noted a row at a time in a loop of its own: in the loops
  // that work the rows out it keeps g++ from vectorizing them for 16-byte vectors.
  const auto track = [&](std::int32_t row) ADPCM_SWEEP_INLINE {
    const SweepRows::Row<std::uint32_t>& kept = to.cost[at(row)];
    for (Position c = 0; c < Chains; ++c) {
      const std::int32_t low = kept[c] != DeadCost ? row : Count;
      const std::int32_t high = kept[c] != DeadCost ? row : -1;
      lowestLive[c] = low < lowestLive[c] ? low : lowestLive[c];
      highestLive[c] = high > highestLive[c] ? high : highestLive[c];
    }
  };

  // The rows between the ends of each lane's table. The codes of a row are packed into its trace
  // in a loop of their own: a byte store in the loop that works them out would make the
  // compiler take vectors of sixteen bytes for it all.
  ChainRow code;
  for (std::int32_t row = first; row <= last; ++row) {
    const Position p = at(row);
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      Best best;
      offerUp(std::integral_constant<std::int32_t, 7>{}, best, p - UpOffset(7), c);
      offerUp(std::integral_constant<std::int32_t, 6>{}, best, p - UpOffset(6), c);
      offerUp(std::integral_constant<std::int32_t, 5>{}, best, p - UpOffset(5), c);
      offerUp(std::integral_constant<std::int32_t, FirstUp>{}, best, p - UpOffset(FirstUp), c);
      offerDown(best, p + 1, c);
      const std::int32_t index = indexIn(row, c);
      keep(row, c, best, (index >= 0) & (index < MaxStepIndex));
      code[c] = best.code;
    }
    auto& trace = traceOf[p];
    for (Position c = 0; c < Chains; ++c) trace[c] = static_cast<std::uint8_t>(code[c]);
    track(row);
  }

  // Index 0 is also reached from index 0, by the codes that would move below it, and those come
  // first (parents by index). A lane has a path at index 0 only where its base is 0, and then
  // index 0 is row Lowest; where its base is 1, index 0 is reached from index 1 alone, which the
  // row's code names as any other. So in row Lowest the nearest from index 0 is offered, then
  // what the row holds (from index 1): a path over budget can never have displaced one within
  // it, so the row's kept path is all that counts. Where the path from index 0 stays, the trace
  // marks it clamped. A frame where no lane's base is 0 has no path at index 0 to offer.
  std::int32_t lowestBase = base[0];
  for (Position c = 1; c < Chains; ++c) lowestBase = std::min(lowestBase, base[c]);
  if (lowestBase == 0 && first <= Lowest && Lowest <= last) {
    const Position p = at(Lowest);
    auto& trace = traceOf[p];
    // In small loops of their own, each of which the compiler vectorizes: first the nearest
    // from the path at index 0 in each lane (a lane whose base is not 0 has another index
    // there, and drops it below).
    SweepRows::Row<std::uint32_t> zeroCost;
    ChainRow zeroPredictor;
    ChainRow zeroCode;
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      Best best;
      offerFrom(std::integer_sequence<std::int32_t, 0, FirstUp - 1>{}, best, p, nullptr,
                from.cost[p][c], c);
      zeroCost[c] = base[c] == 0 ? best.cost : DeadCost;
      zeroPredictor[c] = best.predictor;
      zeroCode[c] = best.code;
    }
    ChainRow heldCode;
    for (Position c = 0; c < Chains; ++c) heldCode[c] = trace[c];
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      // The row's path from index 1 displaces the one from index 0 only where it ranks
      // strictly before it (Best's order); where neither lives the row stays dead whatever it
      // holds. Where the path from index 0 stays, its trace is marked clamped.
      const std::uint32_t fromZero = zeroCost[c];
      const std::uint32_t held = to.cost[p][c];
      const std::int32_t heldPredictor = to.predictor[p][c];
      const bool heldWins =
          (held < fromZero) | ((held == fromZero) & (heldPredictor < zeroPredictor[c]));
      const Best best{heldWins ? held : fromZero, heldWins ? heldPredictor : zeroPredictor[c],
                      heldWins ? heldCode[c] : (zeroCode[c] | std::int32_t{ClampedTrace})};
      keep(Lowest, c, best, true);
      code[c] = best.code;
    }
    for (Position c = 0; c < Chains; ++c) {
      trace[c] = static_cast<std::uint8_t>(code[c]);
      // Its parent is index 0 itself.
      clampedParent[0][c] = 0;
    }
    track(Lowest);
  }

  // Index 88, the other clamped end, lane by lane where the frame works its row out: it is
  // seldom reached, and its parents' rows differ from lane to lane.
  const auto offerEnd = [&]<std::int32_t Source, std::int32_t Low, std::int32_t High>(
                            std::integer_sequence<std::int32_t, Source, Low, High>, Best& best,
                            std::int32_t& parent, std::int32_t rowOfSource, Position c) {
    const std::uint32_t before = best.cost;
    const std::int32_t beforePredictor = best.predictor;
    offerFrom(std::integer_sequence<std::int32_t, Low, High>{}, best, at(rowOfSource),
              &MoveTable[static_cast<Position>(Source)], from.cost[at(rowOfSource)][c], c);
    const bool taken = (best.cost != before) | (best.predictor != beforePredictor);
    parent = taken ? Source : parent;
  };
  // A lane's row of index 88 is among the rows worked out only where its base is at least
  // Lowest + 88 - last: most frames have none.
  const std::int32_t baseOf88 = Lowest + MaxStepIndex - last;
  std::int32_t highestBase = -1;
  for (Position c = 0; c < Chains; ++c) highestBase = std::max(highestBase, base[c]);
  for (Position c = 0; c < Chains && highestBase >= baseOf88; ++c) {
    // From 80..88, the codes of magnitude 4..7 that reach it or would pass it.
    const std::int32_t rowOf88 = Lowest - base[c] + MaxStepIndex;
    if (rowOf88 >= first && rowOf88 <= last) {
      Best best;
      std::int32_t parent = 0;
      [&]<std::int32_t... D>(std::integer_sequence<std::int32_t, D...>) {
        constexpr std::int32_t FirstSource = MaxStepIndex - UpOffset(7);
        (offerEnd(std::integer_sequence<std::int32_t, FirstSource + D,
                                        std::max(FirstUp, FirstUp - 1 + (UpOffset(7) - D + 1) / 2),
                                        Magnitudes - 1>{},
                  best, parent, rowOf88 - UpOffset(7) + D, c),
         ...);
      }(std::make_integer_sequence<std::int32_t, UpOffset(7) + 1>{});
      keep(rowOf88, c, best, true);
      if (to.cost[at(rowOf88)][c] != DeadCost) {
        lowestLive[c] = std::min(lowestLive[c], rowOf88);
        highestLive[c] = rowOf88;  // no row of the lane is higher
      }
      traceOf[at(rowOf88)][c] = static_cast<std::uint8_t>(best.code | ClampedTrace);
      clampedParent[1][c] = static_cast<std::uint8_t>(parent);
    }
  }

  // The paths after the frame become the paths the next frame starts from: each lane's moved
  // to start at row Lowest (its base moved with them), its costs taken relative to its
  // cheapest. A lane's paths move by one row down at most, and most often by a few rows up (its
  // lowest path was at Lowest - 1 .. Lowest + NearShift): those are picked from the rows around
  // each one, so that the copy needs no gather (which the compiler would make one lane at a
  // time). The lanes whose paths move further are copied one at a time after.
  constexpr std::int32_t NearShift = 3;
  *rows.cheapest = cheapest;
  ChainRow shift;
  ChainRow nextBase;
  std::int32_t highestNext = Lowest - 1;
  std::int32_t farthest = 0;
  for (Position c = 0; c < Chains; ++c) {
    const bool live = highestLive[c] >= 0;  // else every row is dead, and the base may stay
    shift[c] = live ? lowestLive[c] - Lowest : 0;
    nextBase[c] = base[c] + shift[c];
    highestNext = std::max(highestNext, live ? highestLive[c] - shift[c] : Lowest - 1);
    farthest = std::max(farthest, shift[c]);
  }
  const auto copyPaths = [&](std::int32_t row, Position c, std::int32_t source,
                             std::uint32_t kept, std::int32_t predictor) ADPCM_SWEEP_INLINE {
    const bool inside = source <= highestLive[c];
    from.cost[at(row)][c] = (inside & (kept != DeadCost)) ? Rebased(kept, cheapest[c]) : DeadCost;
    from.predictor[at(row)][c] = predictor;
  };
  for (std::int32_t row = Lowest; row <= highestNext; ++row) {
    // The rows a near shift reads, held inside the column (those above it hold no path).
    std::array<Position, NearShift + 2> near;
    for (std::int32_t d = 0; d < NearShift + 2; ++d) {
      near[static_cast<Position>(d)] = at(std::min(row + d - 1, Count - 1));
    }
    ADPCM_SWEEP_INDEPENDENT
    for (Position c = 0; c < Chains; ++c) {
      std::uint32_t kept = to.cost[near[0]][c];
      std::int32_t predictor = to.predictor[near[0]][c];
      [&]<std::int32_t... D>(std::integer_sequence<std::int32_t, D...>) ADPCM_SWEEP_INLINE {
        // Every row loaded, whatever the shift: a load only some lanes make is a branch.
        const std::array<std::uint32_t, sizeof...(D)> costs{to.cost[near[D + 1]][c]...};
        const std::array<std::int32_t, sizeof...(D)> predictors{to.predictor[near[D + 1]][c]...};
        ((kept = shift[c] == D ? costs[D] : kept,
          predictor = shift[c] == D ? predictors[D] : predictor),
         ...);
      }(std::make_integer_sequence<std::int32_t, NearShift + 1>{});
      copyPaths(row, c, row + shift[c], kept, predictor);
    }
  }
  for (Position c = 0; c < Chains && farthest > NearShift; ++c) {
    if (shift[c] <= NearShift) continue;
    for (std::int32_t row = Lowest; row <= highestNext; ++row) {
      const Position source = at(std::min(row + shift[c], Count - 1));
      copyPaths(row, c, row + shift[c], to.cost[source][c], to.predictor[source][c]);
    }
  }
  // The rows the paths before the frame held above those: no path.
  for (std::int32_t row = highestNext + 1; row <= highest; ++row) {
    from.cost[at(row)].fill(DeadCost);
  }
  const SweepBand band{Lowest, highestNext};
  *rows.base = nextBase;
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
