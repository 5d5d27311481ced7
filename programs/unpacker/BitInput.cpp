#include "unpacker/BitInput.h"

#include "unpacker/ByteOrder.h"

namespace adpcm {

void StartBitInput(ReadCallback readCallback) {
  UnpackerState& state = unpackerState;
  state.readCallback = readCallback;
  state.inputPos = 0;
  state.inputEnd = 0;
  state.bitBuffer = 0;
  state.bitCount = 0;
  state.fillerBits = 0;
  state.inputDone = false;
  state.overReadAllowance = OverReadAllowanceStart;
}

std::int32_t RefillInput() {
  UnpackerState& state = unpackerState;
  if (state.inputDone) return 0;
  const std::int32_t delivered = state.readCallback(state.inputBuffer.data(), InputBufferSize);
  state.inputPos = 0;
  if (delivered <= 0) {
    state.inputEnd = 0;
    state.inputDone = true;
    return delivered;
  }
  // A callback that claims more than it was asked for is taken at the size asked, so nothing
  // beyond inputBuffer is ever read.
  state.inputEnd = static_cast<std::uint32_t>(delivered) < InputBufferSize
                       ? static_cast<std::uint32_t>(delivered)
                       : InputBufferSize;
  return delivered;
}

bool GetBits(unsigned n, std::uint16_t& value) {
  UnpackerState& state = unpackerState;
  const unsigned have = state.bitCount;
  unsigned realBits = have - state.fillerBits;
  if (have >= n) {
    if (n > realBits) return false;
    value = static_cast<std::uint16_t>(state.bitBuffer & ((1u << n) - 1));
    DropBits(n);
    return true;
  }

  // Fetch the next two input bytes as one little-endian word. A ReadCallback may deliver fewer
  // bytes than asked before the input ends, so each byte is taken across as many refills as it
  // needs; any delivery pattern then reads as one continuous stream.
  std::uint32_t word;
  if (state.inputEnd - state.inputPos >= 2) {
    word = LoadU16LE(&state.inputBuffer[state.inputPos]);
    state.inputPos += 2;
    realBits += 16;
  } else {
    std::uint8_t high;
    if (TakeInputByte(state.carryByte)) realBits += 8;
    if (TakeInputByte(high)) realBits += 8;
    word = static_cast<std::uint32_t>(state.carryByte) | static_cast<std::uint32_t>(high) << 8;
  }
  // Bits past the end of the input would be used: the stream was cut short.
  if (n > realBits) return false;

  value = static_cast<std::uint16_t>((state.bitBuffer | word << have) & ((1u << n) - 1));
  state.bitBuffer = static_cast<std::uint16_t>(word >> (n - have));
  state.bitCount = static_cast<std::uint16_t>(have + 16 - n);
  state.fillerBits = static_cast<std::uint16_t>(have + 16 - realBits);
  return true;
}

}  // namespace adpcm
