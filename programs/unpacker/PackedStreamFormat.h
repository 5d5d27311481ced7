// The conventions of the packed text stream that the build-time packer writes and UnpackText
// reads: alphabets, field widths, distance slots, match lengths and the window. Both sides take
// them from here, so a change of the format is one edit.
//
// Bit order: the stream's bits are taken from bit 0 of the first byte upward. A field of n bits
// arrives least significant bit first; a Huffman code word arrives most significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace adpcm {

// The three alphabets. PreTree symbols: 0 one zero length; 1 a run of 3..18 zeros (4-bit field
// plus 3); 2 a run of 20..531 zeros (9-bit field plus 20); 3..18 the code length symbol - 2.
inline constexpr std::uint16_t PreTreeSymbols = 19;
inline constexpr std::uint16_t LiteralSymbols = 272;  // 0..255 bytes, 256..271 distance slots
inline constexpr std::uint16_t LengthSymbols = 254;   // match length symbol + 3
inline constexpr std::uint16_t MaxSymbols = LiteralSymbols;

inline constexpr unsigned MaxCodeLength = 16;
inline constexpr unsigned LookupBits = 8;
inline constexpr unsigned LookupSize = 1u << LookupBits;

// Code-length transmission.
inline constexpr unsigned PreTreeCountBits = 5;          // zero PreTree lengths at the end
inline constexpr unsigned PreTreeLengthBits = 3;         // one PreTree length, 0..6 or the escape 7
inline constexpr std::uint16_t PreTreeLengthEscape = 7;  // then one 1 bit per extra length, a 0
inline constexpr unsigned CodeCountBits = 9;  // zero code lengths at the end of an alphabet
inline constexpr std::uint16_t PreTreeZero = 0;
inline constexpr std::uint16_t PreTreeShortRun = 1;
inline constexpr std::uint16_t PreTreeLongRun = 2;
inline constexpr std::uint16_t PreTreeLengthBase = 2;  // PreTree symbol = code length + this
inline constexpr unsigned ShortRunBits = 4;
inline constexpr unsigned ShortRunMin = 3;
inline constexpr unsigned ShortRunMax = ShortRunMin + (1u << ShortRunBits) - 1;  // 18
inline constexpr unsigned LongRunBits = 9;
inline constexpr unsigned LongRunMin = 20;
inline constexpr unsigned LongRunMax = LongRunMin + (1u << LongRunBits) - 1;  // 531
static_assert(PreTreeSymbols == PreTreeLengthBase + MaxCodeLength + 1);
static_assert(PreTreeSymbols < (1u << PreTreeCountBits) && MaxSymbols < (1u << CodeCountBits));

// Items. A LiteralTree symbol of 256 and up is distance slot q = symbol - 256: slots 0 and 1
// stand for the distance codes 0 and 1; slot q >= 2 is followed by a field of q - 1 bits e and
// stands for the distance code 2^(q-1) + e. A distance code d copies from d + 1 bytes back.
inline constexpr std::uint16_t FirstSlotSymbol = 256;
inline constexpr unsigned SlotCount = LiteralSymbols - FirstSlotSymbol;              // 16
inline constexpr unsigned EndOfBlockSlot = SlotCount - 1;                            // 15
inline constexpr std::uint16_t EndOfBlockSymbol = FirstSlotSymbol + EndOfBlockSlot;  // 271
// Slot 15's field value with all 14 bits set would mean distance 32768; it ends the block
// instead, so the longest usable distance is 32767.
inline constexpr std::uint16_t EndOfBlockField = (1u << (EndOfBlockSlot - 1)) - 1;  // 0x3FFF
inline constexpr unsigned MinMatch = 3;
inline constexpr unsigned MaxMatch = MinMatch + LengthSymbols - 1;  // 256
inline constexpr unsigned MaxDistance = 32767;
inline constexpr unsigned FinalBlockBits = 1;  // after the end-of-block marker: 1 = last block
static_assert(EndOfBlockField == 0x3FFF && MaxMatch == 256);
static_assert((1u << (EndOfBlockSlot - 1)) + EndOfBlockField == MaxDistance);

// The output window: a ring followed by an overhang into which an item may run.
inline constexpr unsigned RingSize = 32768;
inline constexpr unsigned OverhangSize = 512;
inline constexpr unsigned WindowSize = RingSize + OverhangSize;
// Output begins in the overhang; the 256 ring bytes before it are zero, so a stream may refer up
// to this many bytes before the start of its data and copy zeros.
inline constexpr unsigned HistoryZeros = 256;
// A flush happens before an item once this many bytes lie in the overhang.
inline constexpr unsigned FlushThreshold = RingSize + HistoryZeros;  // 33024
static_assert(MaxDistance < RingSize);
// The longest item starting just below the flush threshold still fits in the window.
static_assert(FlushThreshold - 1 + MaxMatch <= WindowSize);
// A wrapped match source (at most index RingSize - 1) plus the longest match stays inside the
// overhang, where the bytes moved down at a flush are still present.
static_assert(RingSize - 1 + MaxMatch <= WindowSize);

// The input is asked for in pieces of this many bytes.
inline constexpr std::uint32_t InputBufferSize = 8192;

// Header of PackedTextTable, integers little-endian: the stream's size, the unpacked size.
inline constexpr std::size_t PackedSizeOffset = 0;
inline constexpr std::size_t UnpackedSizeOffset = 4;
inline constexpr std::size_t PackedTableHeaderSize = 8;

}  // namespace adpcm
