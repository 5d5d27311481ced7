// The 18 console texts of the suite. They live in TextBlock, one allocated block that holds a
// leading word nobody reads, 18 little-endian 32-bit offsets at byte 4 + 4 * i, and the texts
// themselves, each ended by a NUL byte. TextTable points into it; both are set once at start-up
// and only read afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr int TextCount = 18;
inline constexpr std::size_t TextOffsetsStart = 4;
inline constexpr std::size_t TextBlockHeaderSize = TextOffsetsStart + 4 * TextCount;  // 76

enum TextIndex : int {
  BannerDecodeMono = 0,
  UnusedText1 = 1,
  BannerEncodeMono = 2,
  BannerEncodeStereo = 3,
  UsageDecodeMono = 4,
  UnusedText5 = 5,
  UsageEncodeMono = 6,
  UsageEncodeStereo = 7,
  ProgressDecode = 8,
  ProgressEncode = 9,
  DoneText = 10,
  BadBlockFile = 11,
  UnusedText12 = 12,
  NotWave = 13,
  BadWaveFormat = 14,
  ExtEncodeMono = 15,
  ExtEncodeStereo = 16,
  ExtDecodeMono = 17,
};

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
