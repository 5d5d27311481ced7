// The step table cut for byte-shuffle lookups, as the AVX2 encoder and decoder look it up: pieces
// of 16 entries (the reach of one byte shuffle), piece k holding indices 16k..16k+15, as a plane
// of low bytes and a plane of high bytes. Piece k's table holds piece k XOR piece k - 1, so the
// shuffles of pieces 0..j, each zeroed for an index below its piece, XOR together into piece j:
// a lookup needs no choice of piece. Each table row repeats its 16 entries to fill Width bytes
// (16 for one 128-bit lane, 32 for both lanes of a 256-bit vector).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/AdpcmFormat.h"

namespace adpcm {

inline constexpr int StepPieceEntries = 16;
inline constexpr int StepPieces = (StepCount + StepPieceEntries - 1) / StepPieceEntries;
// Steps below 256 have a zero high byte: the high plane's tables are zero below this piece.
inline constexpr int FirstHighStepPiece = 2;
static_assert(StepTable[FirstHighStepPiece * StepPieceEntries - 1] < 256);

template <std::size_t Width>
using StepPieceTables = std::array<std::array<std::uint8_t, Width>, StepPieces>;

// The plane of the bits from `shift` up: 0 for the low bytes, 8 for the high bytes.
template <std::size_t Width>
constexpr StepPieceTables<Width> MakeStepPieceTables(int shift) {
  static_assert(Width % StepPieceEntries == 0);
  const auto entry = [shift](std::size_t index) -> std::uint8_t {
    return index < StepTable.size() ? static_cast<std::uint8_t>(StepTable[index] >> shift) : 0;
  };
  constexpr auto Entries = static_cast<std::size_t>(StepPieceEntries);
  StepPieceTables<Width> tables{};
  for (std::size_t k = 0; k < tables.size(); ++k) {
    for (std::size_t b = 0; b < Width; ++b) {
      const std::size_t l = b % Entries;
      const std::uint8_t here = entry(k * Entries + l);
      tables[k][b] = k == 0 ? here : static_cast<std::uint8_t>(here ^ entry((k - 1) * Entries + l));
    }
  }
  return tables;
}

static_assert(
    [] {
      const StepPieceTables<StepPieceEntries> high = MakeStepPieceTables<StepPieceEntries>(8);
      for (std::size_t k = 0; k < FirstHighStepPiece; ++k) {
        for (const std::uint8_t byte : high[k]) {
          if (byte != 0) return false;
        }
      }
      return true;
    }(),
    "the high plane needs no shuffle below FirstHighStepPiece");

}  // namespace adpcm
