// The decoder's two derived tables. For every step index i (0..88) and nibble n (0..15) the entry
// number e = i * 16 + n selects both the signed difference that the nibble stands for and the
// step index that follows it, so decoding a nibble needs no step arithmetic and no clamping of the
// index. Both tables are generated at compile time from StepTable and IndexTable by the rules
// below; nothing is typed in by hand.
#pragma once

#include <array>
#include <cstdint>

#include "common/AdpcmFormat.h"

namespace adpcm {

inline constexpr int TableEntryCount = StepCount * CodeCount;
static_assert(TableEntryCount == 1424);

// The standard IMA difference for the step s and the nibble n: s >> 3, plus s, s >> 1 and s >> 2
// for the three magnitude bits, negated when the sign bit is set.
constexpr int NibbleDifference(int step, unsigned nibble) {
  int difference = step >> 3;
  if ((nibble & CodeStepBit) != 0) difference += step;
  if ((nibble & CodeHalfStepBit) != 0) difference += step >> 1;
  if ((nibble & CodeQuarterStepBit) != 0) difference += step >> 2;
  return (nibble & CodeSignBit) != 0 ? -difference : difference;
}

// Entries hold the difference modulo 65536. The decoder adds them to the predictor in 16 bits and
// lets the sign bit of the nibble, not the sign of the stored value, decide which way a wrap went;
// that works because no difference reaches 65536 in magnitude (the largest is 61436).
constexpr std::array<std::uint16_t, TableEntryCount> MakeDeltaTable() {
  std::array<std::uint16_t, TableEntryCount> table{};
  for (int i = 0; i < StepCount; ++i) {
    for (unsigned n = 0; n < CodeCount; ++n) {
      const int difference = NibbleDifference(StepTable[static_cast<std::size_t>(i)], n);
      table[static_cast<std::size_t>(i * CodeCount) + n] = static_cast<std::uint16_t>(difference);
    }
  }
  return table;
}

constexpr std::array<std::uint8_t, TableEntryCount> MakeNextIndexTable() {
  std::array<std::uint8_t, TableEntryCount> table{};
  for (int i = 0; i < StepCount; ++i) {
    for (unsigned n = 0; n < CodeCount; ++n) {
      int next = i + IndexTable[n];
      if (next < 0) next = 0;
      if (next > MaxStepIndex) next = MaxStepIndex;
      table[static_cast<std::size_t>(i * CodeCount) + n] = static_cast<std::uint8_t>(next);
    }
  }
  return table;
}

inline constexpr std::array<std::uint16_t, TableEntryCount> DeltaTable = MakeDeltaTable();
inline constexpr std::array<std::uint8_t, TableEntryCount> NextIndexTable = MakeNextIndexTable();

// The largest magnitude stays below 65536, which is what makes the one-comparison clamp exact.
static_assert(NibbleDifference(32767, 7) == 61436);
static_assert(DeltaTable[MaxStepIndex * CodeCount + 7] == 61436);
static_assert(DeltaTable[MaxStepIndex * CodeCount + 15] == 4100);
static_assert(DeltaTable[0] == 0 && DeltaTable[7] == 11 && DeltaTable[15] == 65525);
static_assert(NextIndexTable[0] == 0 && NextIndexTable[MaxStepIndex * CodeCount + 7] == MaxStepIndex);

}  // namespace adpcm
