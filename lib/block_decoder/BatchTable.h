// The one table of the batch kernels: DecoderTables' two tables folded into one 32-bit entry, so a
// vector lane decodes a nibble with a single gather and the scalar path with a single load.
//
// Entry e = i * 16 + n (step index i, nibble n) holds
//   bits 0..3    zero, so that OR-ing in the next nibble forms the next entry number,
//   bits 4..10   the step index that follows, times 16,
//   bits 11..31  the signed difference of the nibble (an arithmetic shift right by 11 recovers it).
// The difference is kept signed here instead of modulo 65536: the predictor is then updated as
// clamp(predictor + difference, -32768, 32767) in 32 bits. That equals the serial decoder's
// wrap-aware 16-bit clamp, because there a wrap is only ever taken as a pass beyond the end the
// nibble's sign points to, and no difference reaches 65536 in magnitude.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "block_decoder/DecoderTables.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

namespace batch {

inline constexpr unsigned BatchDifferenceShift = 11;
inline constexpr std::uint32_t BatchKeyMask = 0x7F0;  // bits 4..10: the next entry number sans nibble
inline constexpr std::uint32_t BatchNibbleMask = 0xF;
inline constexpr unsigned BatchHeaderIndexMask = 0xFF;  // bits 24..31 of a header word are ignored

static_assert(BatchKeyMask == ((1U << BatchDifferenceShift) - 1) - BatchNibbleMask);
static_assert(MaxStepIndex * CodeCount <= static_cast<int>(BatchKeyMask),
              "every entry number fits the key field");
static_assert(61436 < (1 << (31 - BatchDifferenceShift)), "the largest difference fits its field");

constexpr std::array<std::int32_t, TableEntryCount> MakeBatchTable() {
  std::array<std::int32_t, TableEntryCount> table{};
  for (int i = 0; i < StepCount; ++i) {
    for (unsigned n = 0; n < CodeCount; ++n) {
      const auto e = static_cast<std::size_t>(i * CodeCount) + n;
      const int difference = NibbleDifference(StepTable[static_cast<std::size_t>(i)], n);
      table[e] = difference * (1 << BatchDifferenceShift) + NextIndexTable[e] * CodeCount;
    }
  }
  return table;
}

inline constexpr std::array<std::int32_t, TableEntryCount> BatchTable = MakeBatchTable();

// Every entry carries exactly what the serial decoder's two tables hold for it.
constexpr bool BatchTableMatchesDecoderTables() {
  for (std::size_t e = 0; e < BatchTable.size(); ++e) {
    const std::int32_t entry = BatchTable[e];
    const std::int32_t difference = entry >> BatchDifferenceShift;
    const auto key = static_cast<std::uint32_t>(entry) & BatchKeyMask;
    if (static_cast<std::uint16_t>(difference) != DeltaTable[e]) return false;
    if (key != static_cast<std::uint32_t>(NextIndexTable[e]) * CodeCount) return false;
    if ((static_cast<std::uint32_t>(entry) & BatchNibbleMask) != 0) return false;
  }
  return true;
}
static_assert(BatchTableMatchesDecoderTables());

}  // namespace batch

}  // namespace adpcm
