// The one static block that holds every piece of state of UnpackText, the bit input and the code
// tables. Nothing is allocated while a stream is decoded; every array has its fixed size here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "unpacker/PackedStreamFormat.h"
#include "unpacker/UnpackText.h"

namespace adpcm {

// A Huffman decode table for an alphabet of SymbolCount symbols.
//
// lookup is indexed by the next 8 stream bits, the first of them in bit 0. An entry of at most
// LookupDirectMax is direct: the code length in bits 11..15, the symbol in bits 0..10. A larger
// entry is a link, LookupLink plus the pair reference of the node reached after 8 bits.
//
// nodes is the code tree. Slot 0 is the root's; every internal node owns a pair of consecutive
// slots for its children, child 0 first. A pair reference r (always even) designates slots r / 2
// and r / 2 + 1; the root's pair is slots 1 and 2 (reference 2), and each further internal node
// takes the next pair in the order the building walk creates them. A slot holds the negated
// symbol of a leaf (so 0 or less) or the positive pair reference of an internal node.
template <std::uint16_t SymbolCount>
struct DecodeTable {
  static constexpr std::uint16_t symbolCount = SymbolCount;
  std::array<std::uint16_t, LookupSize> lookup;
  std::array<std::int16_t, 2u * SymbolCount - 1u> nodes;
};

inline constexpr unsigned LookupLengthShift = 11;
inline constexpr std::uint16_t LookupSymbolMask = 0x7FF;
inline constexpr std::uint16_t LookupLink = 0xF800;
inline constexpr std::uint16_t LookupDirectMax = 0x4777;
inline constexpr std::uint16_t RootPairReference = 2;
// The largest direct entry (length 8, symbol 271) and the largest pair reference of the literal
// alphabet (that of its 271st and last internal node) both fit their fields.
static_assert((LookupBits << LookupLengthShift | (LiteralSymbols - 1u)) <= LookupDirectMax);
static_assert(RootPairReference + 4u * (LiteralSymbols - 2u) <= LookupSymbolMask);
static_assert(LookupLink > LookupDirectMax);

// The scratch of BuildDecodeTable is lent from the start of the window while a block's code
// tables are read: one link per symbol, one list head per length value, then the walk's cursor
// and next free pair. sideArea keeps the window's bytes meanwhile.
inline constexpr unsigned ScratchLinksStart = 0;
inline constexpr unsigned ScratchHeadsStart = ScratchLinksStart + 2 * MaxSymbols;
inline constexpr unsigned ScratchHeadCount = 256;
inline constexpr unsigned ScratchCursor = ScratchHeadsStart + 2 * ScratchHeadCount;
inline constexpr unsigned ScratchNextPair = ScratchCursor + 2;
inline constexpr unsigned SideAreaSize = 1064;
static_assert(ScratchNextPair + 2 <= SideAreaSize && SideAreaSize <= RingSize);

// DecodeSymbol may fill in one byte of filler after the input has ended (the allowance starts
// one above the number of filler bytes it permits).
inline constexpr std::uint16_t OverReadAllowanceStart = 2;

struct UnpackerState {
  // window[0..32767] is the ring of recent output, window[32768..33279] the overhang that an item
  // may run into. Right after a flush, window[32768 + i] == window[i] for every i below the new
  // output position, so a wrapped match source never needs to wrap its index again.
  std::array<std::uint8_t, WindowSize> window;
  std::array<std::uint8_t, SideAreaSize> sideArea;  // window[0..1063] while tables are built

  std::array<std::uint8_t, PreTreeSymbols> preTreeLengths;
  DecodeTable<PreTreeSymbols> preTreeTable;
  std::array<std::uint8_t, MaxSymbols> codeLengths;          // of the alphabet being read
  std::array<std::uint16_t, MaxSymbols> symbolList;          // longest length first, then by symbol
  std::array<std::int16_t, MaxCodeLength + 2> lengthCounts;  // entry 17 stays 0

  // carryByte stands directly before inputBuffer and holds the first byte of a 16-bit fetch
  // while a refill brings the second.
  std::uint8_t carryByte;
  std::array<std::uint8_t, InputBufferSize> inputBuffer;
  std::uint32_t inputPos;  // next unread byte of inputBuffer
  std::uint32_t inputEnd;  // end of the valid bytes of inputBuffer
  // Stream bits taken from the input and not yet used, the next one in bit 0; the bits above
  // bitCount are 0. bitCount stays at most 15 between calls.
  std::uint16_t bitBuffer;
  std::uint16_t bitCount;
  std::uint16_t overReadAllowance;

  ReadCallback readCallback;
  WriteCallback writeCallback;
  DecodeTable<LiteralSymbols> literalTable;
  DecodeTable<LengthSymbols> lengthTable;
  std::uint16_t resultCode;
  bool inputDone;   // the ReadCallback reported the end; it is never called again in this call
  bool firstFlush;  // nothing has been flushed yet in this call

  // How many of the top bits among the bitCount valid ones are filler from past the end of the
  // input. Filler always lies above every real bit, and using any of it ends the decoding.
  std::uint16_t fillerBits;
};

static_assert(offsetof(UnpackerState, inputBuffer) == offsetof(UnpackerState, carryByte) + 1,
              "carryByte stands directly before inputBuffer");

// The one state block; only one decoding runs at a time.
extern UnpackerState unpackerState;

}  // namespace adpcm
