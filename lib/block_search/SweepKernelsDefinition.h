// A sweep kernel file's side of the family (SweepKernels.h): the frame loops, written once as
// plain loops over indices that the compiler turns into vector code at the width of the path.
// Included only by kernel files, each of which defines ADPCM_SWEEP_TARGET (the path's target
// attribute, or nothing) first and ends with
//   template struct SweepKernels<KernelPath::ItsPath>;
//
// Everything here is branch-free (selects, bitwise ands and ors of comparisons), and the loops
// are marked free of dependences between iterations, which they are: each writes only its own
// index, and reads rows that it does not write.
#pragma once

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
static_assert(SweepRows::Pad >= UpOffset(7) && SweepRows::Lanes >= StepCount &&
              SweepRows::Lanes % SweepRows::Step == 0);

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

// Radius 0..3, or MaxRadius for every code. Only the frame carries the path's target: the
// helpers and lambdas it calls have none, so that they may be inlined into it (a function is
// never inlined into one with fewer instruction sets) and vectorized with it.
template <std::int32_t Radius>
ADPCM_SWEEP_TARGET void SweepFrame(std::int32_t sample, const SweepRows& rows) {
  constexpr bool AllCodes = Radius >= MaxRadius;
  using Position = std::size_t;
  constexpr auto Pad = static_cast<Position>(SweepRows::Pad);

  const std::uint32_t* __restrict const fromCost = rows.fromCost;
  const std::int32_t* __restrict const fromPredictor = rows.fromPredictor;
  const std::int32_t* __restrict const stepOf = rows.step;
  std::int32_t* __restrict const greedyOf = rows.greedy;
  std::uint32_t* __restrict const toCost = rows.toCost;
  std::int32_t* __restrict const toPredictor = rows.toPredictor;
  std::int32_t* __restrict const traceOf = rows.trace;

  // Read once: the loops' stores could otherwise be taken to change them.
  const std::int32_t first = rows.first;
  const std::int32_t last = rows.last;
  // The parents of the indices first..last - 1 are at first - 8 .. last.
  const auto parentsFrom = static_cast<Position>(first - UpOffset(7)) + Pad;
  const auto parentsTo = static_cast<Position>(last + 1) + Pad;
  // Every code is tried from every path at MaxRadius, which needs no greedy code.
  if constexpr (!AllCodes) {
    ADPCM_SWEEP_INDEPENDENT
    for (Position p = parentsFrom; p < parentsTo; ++p) {
      greedyOf[p] = GreedyPlace(sample - fromPredictor[p], stepOf[p]);
    }
  }

  ADPCM_SWEEP_INDEPENDENT
  for (std::int32_t j = first; j < last; ++j) {
    const auto p = static_cast<Position>(j) + Pad;
    Best best;
    // The parents in the order of their indices: j - 8, j - 6, j - 4, j - 2, then j + 1. The
    // tries are spelled out at compile time, so that the loop over j is one vector loop.
    const auto fromUp = [&]<std::int32_t M>(std::integral_constant<std::int32_t, M>) {
      const Position s = p - static_cast<Position>(UpOffset(M));
      const std::uint32_t cost = fromCost[s];
      const std::int32_t predictor = fromPredictor[s];
      const std::int32_t move = rows.move[M][s];
      const bool alive = cost != DeadCost;
      if constexpr (AllCodes) {
        // Of the pair, the move up is the later candidate and never the lower predictor, so it
        // is kept only where it is strictly cheaper.
        const std::int32_t down = ClampSample(predictor - move);
        const std::int32_t up = ClampSample(predictor + move);
        const bool takeUp = ErrorKey(sample - up) < ErrorKey(sample - down);
        const std::int32_t moved = takeUp ? up : down;
        best.Consider(alive, cost + SquaredError(sample - moved), moved,
                      CodeOf(takeUp ? M : -1 - M));
      } else {
        // Within a radius of 3 only the place on the greedy code's side can be in reach.
        const std::int32_t greedy = greedyOf[s];
        const bool negative = greedy < 0;
        const std::int32_t place = negative ? -1 - M : M;
        const std::int32_t distance = place > greedy ? place - greedy : greedy - place;
        const std::int32_t moved = ClampSample(negative ? predictor - move : predictor + move);
        best.Consider(alive & (distance <= Radius), cost + SquaredError(sample - moved), moved,
                      CodeOf(place));
      }
    };
    fromUp(std::integral_constant<std::int32_t, 7>{});
    fromUp(std::integral_constant<std::int32_t, 6>{});
    fromUp(std::integral_constant<std::int32_t, 5>{});
    fromUp(std::integral_constant<std::int32_t, FirstUp>{});

    const Position s = p + 1;
    const std::uint32_t cost = fromCost[s];
    const std::int32_t predictor = fromPredictor[s];
    const std::int32_t step = stepOf[s];
    const std::int32_t greedy = greedyOf[s];
    const bool alive = cost != DeadCost;
    // Ascending places: all of -4..3, or those of greedy - radius .. greedy + radius within them.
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
      // The greedy code alone. The ranked form below would offer the same candidate, but with a
      // single place g++ 12 leaves that loop scalar.
      const std::int32_t place = greedy;
      const std::int32_t moved = movedBy(place);
      best.Consider(alive & inReach(place), cost + SquaredError(sample - moved), moved,
                    CodeOf(place));
    } else {
      // The places' predictors ascend with them, so the first of the least error is the
      // cheapest in the search's order, and only it is offered.
      std::int32_t nearestKey = NoKey;
      std::int32_t nearestPlace = 0;
      std::int32_t nearestMoved = 0;
      const auto fromAbove = [&]<std::int32_t T>(std::integral_constant<std::int32_t, T> t) {
        const std::int32_t place = placeAt(t);
        const std::int32_t moved = movedBy(place);
        const std::int32_t key = inReach(place) ? ErrorKey(sample - moved) : NoKey;
        const bool nearer = key < nearestKey;
        nearestKey = nearer ? key : nearestKey;
        nearestPlace = nearer ? place : nearestPlace;
        nearestMoved = nearer ? moved : nearestMoved;
      };
      [&]<std::int32_t... T>(std::integer_sequence<std::int32_t, T...>) {
        (fromAbove(std::integral_constant<std::int32_t, T>{}), ...);
      }(std::make_integer_sequence<std::int32_t, AllCodes ? 2 * FirstUp : 2 * Radius + 1>{});
      best.Consider(alive & (nearestKey != NoKey), cost + SquaredError(sample - nearestMoved),
                    nearestMoved, CodeOf(nearestPlace));
    }

    toCost[p] = best.cost;
    toPredictor[p] = best.predictor;
    traceOf[p] = best.code;
  }
}

}  // namespace

template <KernelPath P>
ADPCM_SWEEP_TARGET void SweepKernels<P>::Frame(std::int32_t radius, std::int32_t sample,
                                               const SweepRows& rows) {
  switch (radius) {
    case 0: SweepFrame<0>(sample, rows); break;
    case 1: SweepFrame<1>(sample, rows); break;
    case 2: SweepFrame<2>(sample, rows); break;
    case 3: SweepFrame<3>(sample, rows); break;
    default: SweepFrame<MaxRadius>(sample, rows); break;
  }
}

template <KernelPath P>
ADPCM_SWEEP_TARGET SweepBand SweepKernels<P>::Rebase(std::uint32_t* cost, std::int32_t first,
                                                     std::int32_t last) {
  using Position = std::size_t;
  constexpr auto Pad = static_cast<Position>(SweepRows::Pad);
  std::uint32_t* __restrict const row = cost;
  const auto from = static_cast<Position>(first) + Pad;
  const auto to = static_cast<Position>(last) + Pad;
  // Reductions written as plain selects, which the compiler recognises.
  std::uint32_t cheapest = DeadCost;
  for (Position p = from; p < to; ++p) cheapest = row[p] < cheapest ? row[p] : cheapest;
  ADPCM_SWEEP_INDEPENDENT
  for (Position p = from; p < to; ++p) {
    row[p] = row[p] != DeadCost ? Rebased(row[p], cheapest) : DeadCost;
  }
  std::int32_t lowest = last;
  std::int32_t highest = first - 1;
  for (std::int32_t j = first; j < last; ++j) {
    const bool alive = row[static_cast<Position>(j) + Pad] != DeadCost;
    const std::int32_t low = alive ? j : last;
    const std::int32_t high = alive ? j : first - 1;
    lowest = low < lowest ? low : lowest;
    highest = high > highest ? high : highest;
  }
  return {lowest, highest};
}

}  // namespace adpcm::search
