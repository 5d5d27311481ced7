// The step table cut for four-register table lookups (NEON's TBL and TBX), as the NEON encoder and
// decoder look it up: the steps as little-endian 16-bit words over StepTables tables of
// TableBytes bytes, and the byte numbers that make a 32-bit lane pick its own step or its own
// 32-bit entry of a table. The bytes are read as little-endian words: AArch64 systems are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/AdpcmFormat.h"

namespace adpcm {

inline constexpr std::size_t TableBytes = 64;  // the reach of one four-register TBL
inline constexpr std::size_t StepTables = 3;
inline constexpr std::size_t StepTableBytes = StepTables * TableBytes;
static_assert(StepCount * sizeof(std::int16_t) <= StepTableBytes, "three tables hold the steps");
static_assert(StepCount * sizeof(std::int16_t) > (StepTables - 1) * TableBytes,
              "the third table is needed");

// The step table as little-endian 16-bit words; the padding is never selected, since the index
// stays in 0..88.
inline constexpr std::array<std::uint8_t, StepTableBytes> StepBytes = [] {
  std::array<std::uint8_t, StepTableBytes> bytes{};
  for (std::size_t i = 0; i < StepTable.size(); ++i) {
    const auto step = static_cast<std::uint16_t>(StepTable[i]);
    bytes[2 * i] = static_cast<std::uint8_t>(step & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(step >> 8);
  }
  return bytes;
}();

// A table of small signed values as little-endian 32-bit words, the whole value of a lane.
template <class Value, std::size_t Count>
constexpr std::array<std::uint8_t, Count * sizeof(std::int32_t)> WordBytes(
    const std::array<Value, Count>& values) {
  std::array<std::uint8_t, Count * sizeof(std::int32_t)> bytes{};
  for (std::size_t i = 0; i < Count; ++i) {
    const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(values[i]));
    for (std::size_t b = 0; b < sizeof(std::int32_t); ++b) {
      bytes[sizeof(std::int32_t) * i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
  }
  return bytes;
}

// Byte numbers that pick a lane's step: bytes 0 and 1 of the lane take step bytes 2i and 2i + 1,
// bytes 2 and 3 a number past every table, so they come out zero.
inline constexpr std::uint32_t StepPickScale = 0x0202;
inline constexpr std::uint32_t StepPickBase = 0xFFFF0100;
// Byte numbers that pick a whole 32-bit entry m: 4m, 4m + 1, 4m + 2, 4m + 3.
inline constexpr std::uint32_t WordPickScale = 0x04040404;
inline constexpr std::uint32_t WordPickBase = 0x03020100;
static_assert(MaxStepIndex * StepPickScale + (StepPickBase & 0xFFFF) <= 0xFFFF,
              "a step's byte numbers stay in the lane's low half");

}  // namespace adpcm
