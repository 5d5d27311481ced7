// The 19 console texts of the suite. They live in TextBlock, one allocated block that holds a
// leading word nobody reads, 19 little-endian 32-bit offsets at byte 4 + 4 * i, and the texts
// themselves, each ended by a NUL byte. TextTable points into it; both are set once at start-up
// and only read afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

namespace adpcm {

inline constexpr int TextCount = 19;
inline constexpr std::size_t TextOffsetsStart = 4;
inline constexpr std::size_t TextBlockHeaderSize = TextOffsetsStart + 4 * TextCount;  // 80

// The index names come from the one source of the texts, so the names, their numbers and the
// wording cannot drift apart; only the names are taken here, never the texts themselves, which
// the programs carry packed.
enum TextIndex : int {
#define CONSOLE_TEXT(index, name, text) name = index,
#include "texts/ConsoleTexts.inc"
#undef CONSOLE_TEXT
};

namespace text_index_check {
#define CONSOLE_TEXT(index, name, text) index,
inline constexpr int SourceOrder[] = {
#include "texts/ConsoleTexts.inc"
};
#undef CONSOLE_TEXT
constexpr bool ListsEveryIndexInOrder() {
  if (std::size(SourceOrder) != TextCount) return false;
  for (int i = 0; i < TextCount; ++i) {
    if (SourceOrder[i] != i) return false;
  }
  return true;
}
static_assert(ListsEveryIndexInOrder(), "ConsoleTexts.inc lists texts 0 to 17 in order");
}  // namespace text_index_check

// The storage of the texts; released in the end steps.
extern std::unique_ptr<std::uint8_t[]> TextBlock;
extern std::array<const char*, TextCount> TextTable;

inline const char* Text(TextIndex index) { return TextTable[static_cast<std::size_t>(index)]; }

// Takes ownership of a filled TextBlock and points every TextTable entry at its text.
void InstallTextBlock(std::unique_ptr<std::uint8_t[]> block);

// End step: TextBlock is released and the table no longer points anywhere.
void ReleaseTextBlock();

// Start-up step: fills TextBlock and TextTable from the texts the program carries, or ends the
// program silently with exit code 0 when they cannot be unpacked.
void LoadTextTable();

}  // namespace adpcm
