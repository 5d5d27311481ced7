// Bit input of the unpacker: fields and Huffman code words taken from the stream that the
// ReadCallback of the running UnpackText call delivers, through the 16-bit bitBuffer.
//
// Fields arrive least significant bit first (GetBits), code words most significant bit first
// (DecodeSymbol). GetBits refills 16 bits at a time, DecodeSymbol 8, so that at least 8 bits
// stand ready for a lookup.
//
// Past the end of the input the buffer is filled with zero filler bits. Filler may sit in the
// buffer, but a field or code word that would use any of it ends the decoding with a failure: a
// stream cut short must not decode on for ever, while a well-formed stream whose last bits end
// inside a fetch that ran past the end stays valid.
#pragma once

#include <cstdint>

#include "unpacker/UnpackerState.h"

namespace adpcm {

// Resets the input state for a new UnpackText call: nothing unread, bitBuffer and bitCount 0,
// the end not reported, the filler allowance full. The first read refills.
void StartBitInput(ReadCallback readCallback);

// Asks the ReadCallback for InputBufferSize bytes; returns what it delivered. Once it has
// reported the end (0 or less) it is not called again, and every later refill delivers 0.
std::int32_t RefillInput();

// Takes the next n bits (1..16) as a field. Fails when the field would use bits past the end of
// the input.
bool GetBits(unsigned n, std::uint16_t& value);

// Takes the next unread input byte, refilling when none is left. When the input has ended it
// gives a zero filler byte and returns false.
inline bool TakeInputByte(std::uint8_t& byte) {
  UnpackerState& state = unpackerState;
  if (state.inputPos == state.inputEnd && RefillInput() <= 0) {
    byte = 0;
    return false;
  }
  byte = state.inputBuffer[state.inputPos++];
  return true;
}

inline void DropBits(unsigned count) {
  UnpackerState& state = unpackerState;
  state.bitBuffer = static_cast<std::uint16_t>(state.bitBuffer >> count);
  state.bitCount = static_cast<std::uint16_t>(state.bitCount - count);
}

// Decodes one code word with table. Fails when the input has run out: the second time it finds
// no byte for its 8-bit refill (the first time a filler byte stands in), at once when the bits of
// a code longer than 8 bits run out, and whenever the code word would use filler bits.
template <std::uint16_t SymbolCount>
bool DecodeSymbol(const DecodeTable<SymbolCount>& table, std::uint16_t& symbol) {
  UnpackerState& state = unpackerState;
  if (state.bitCount < LookupBits) {
    std::uint8_t byte;
    if (!TakeInputByte(byte)) {
      if (--state.overReadAllowance == 0) return false;
      state.fillerBits = static_cast<std::uint16_t>(state.fillerBits + 8);
    }
    state.bitBuffer = static_cast<std::uint16_t>(state.bitBuffer | byte << state.bitCount);
    state.bitCount = static_cast<std::uint16_t>(state.bitCount + 8);
  }
  const unsigned realBits = static_cast<unsigned>(state.bitCount - state.fillerBits);
  const std::uint16_t entry = table.lookup[state.bitBuffer & (LookupSize - 1)];
  if (entry <= LookupDirectMax) {
    const unsigned length = entry >> LookupLengthShift;
    if (length > realBits) return false;
    DropBits(length);
    symbol = entry & LookupSymbolMask;
    return true;
  }
  // A code longer than 8 bits: the 8 looked-up bits led to an inner node; walk the rest.
  if (realBits < LookupBits) return false;
  DropBits(LookupBits);
  unsigned reference = entry & LookupSymbolMask;
  for (;;) {
    if (state.bitCount == 0) {
      // Here the allowance does not apply: a walked bit from past the end fails at once.
      std::uint8_t byte;
      if (!TakeInputByte(byte)) return false;
      state.bitBuffer = byte;
      state.bitCount = 8;
    } else if (state.bitCount == state.fillerBits) {
      return false;
    }
    const unsigned bit = state.bitBuffer & 1u;
    DropBits(1);
    const std::int16_t node = table.nodes[reference / 2 + bit];
    if (node <= 0) {
      symbol = static_cast<std::uint16_t>(-node);
      return true;
    }
    reference = static_cast<unsigned>(node);
  }
}

}  // namespace adpcm
