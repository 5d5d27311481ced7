#include "UnpackerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "unpacker/UnpackText.h"

namespace adpcm {

namespace {

std::vector<std::uint8_t> input;
std::size_t inputPos;
std::uint32_t inputPerCall;
bool inputEnded;
int callsAfterEnd;

std::vector<std::uint8_t> output;
std::vector<std::uint32_t> callSizes;
int stopCall;
std::int32_t otherCallStatus;

}  // namespace

void SetInput(std::vector<std::uint8_t> bytes, std::uint32_t bytesPerCall) {
  input = std::move(bytes);
  inputPos = 0;
  inputPerCall = bytesPerCall;
  inputEnded = false;
  callsAfterEnd = 0;
}

std::int32_t ReadInput(std::uint8_t* buffer, std::uint32_t count) {
  if (inputEnded) ++callsAfterEnd;
  const std::size_t n = std::min<std::size_t>({count, inputPerCall, input.size() - inputPos});
  std::copy_n(input.data() + inputPos, n, buffer);
  inputPos += n;
  if (n == 0) inputEnded = true;
  return static_cast<std::int32_t>(n);
}

int ReadCallsAfterEnd() { return callsAfterEnd; }

void ResetOutput(int stopAtCall, std::int32_t otherStatus) {
  output.clear();
  callSizes.clear();
  stopCall = stopAtCall;
  otherCallStatus = otherStatus;
}

std::int32_t RecordOutput(const std::uint8_t* buffer, std::uint32_t count) {
  output.insert(output.end(), buffer, buffer + count);
  callSizes.push_back(count);
  return static_cast<int>(callSizes.size()) - 1 == stopCall ? UnpackStop : otherCallStatus;
}

UnpackRun Unpack(const std::vector<std::uint8_t>& stream, std::uint32_t bytesPerCall,
                 int stopAtCall, std::int32_t otherStatus) {
  SetInput(stream, bytesPerCall);
  ResetOutput(stopAtCall, otherStatus);
  const std::uint16_t result = UnpackText(ReadInput, RecordOutput);
  EXPECT_EQ(ReadCallsAfterEnd(), 0) << "the ReadCallback was called again after the end";
  return {result, output, callSizes};
}

// The fixed PreTree codes symbol 0 and the length symbols 3..16 (lengths 1..14) with 4 bits and
// symbols 17 and 18 (lengths 15, 16) with 5 bits; runs (1, 2) have no code. 15/16 + 2/32 = 1.
// Canonical words, by increasing length and then decreasing symbol: 16, 15, ..., 3, 0 get
// 0000 to 1110, so symbol s in 3..16 gets 16 - s and symbol 0 gets 14; then 18 gets
// (14 + 1) << 1 = 11110 and 17 gets 11111.
void WriteLengthsWithFixedPreTree(TestBitWriter& out, const std::vector<std::uint8_t>& lengths) {
  out.Field(0, 5);              // no zero PreTree lengths at the end
  out.Field(4, 3);              // symbol 0
  out.Field(0, 3).Field(0, 3);  // symbols 1 and 2: no code
  for (int symbol = 3; symbol <= 16; ++symbol) out.Field(4, 3);
  out.Field(5, 3).Field(5, 3);  // symbols 17 and 18
  out.Field(0, 9);              // every length is transmitted
  for (const std::uint8_t length : lengths) {
    if (length == 0) {
      out.Code(14, 4);
    } else if (length <= 14) {
      out.Code(16u - (length + 2u), 4);
    } else {
      out.Code(length == 15 ? 0b11111 : 0b11110, 5);
    }
  }
}

namespace {

// Flat: literals 0..255 have length 9 and slots 256..271 length 5; 256/512 + 16/32 = 1.
// By increasing length, decreasing symbol: 271..256 get 0..15 (slot q: 15 - q), then 255 gets
// (15 + 1) << 4 = 256 and so on down (literal b: 511 - b).
// LengthTree: symbols 0 and 1 length 7, 2..253 length 8; 2/128 + 252/256 = 1. Symbol 1 gets
// 0000000, symbol 0 0000001, then 253 gets (1 + 1) << 1 = 4 and so on (m >= 2: 257 - m).
std::vector<std::uint8_t> FlatLiteralLengths() {
  std::vector<std::uint8_t> lengths(272, 9);
  std::fill(lengths.begin() + 256, lengths.end(), 5);
  return lengths;
}
std::vector<std::uint8_t> FlatLengthLengths() {
  std::vector<std::uint8_t> lengths(254, 8);
  lengths[0] = lengths[1] = 7;
  return lengths;
}

// Small: 'A' (65), 'B' (66) and slot 3 (259) length 2, slot 0 (256) and slot 15 (271) length 3;
// 3/4 + 2/8 = 1. Length 2 by decreasing symbol: 259 00, 66 01, 65 10; then 271 gets
// (2 + 1) << 1 = 110 and 256 111. LengthTree: symbols 0 and 5 length 1: 5 gets 0, 0 gets 1.
std::vector<std::uint8_t> SmallLiteralLengths() {
  std::vector<std::uint8_t> lengths(272, 0);
  lengths[65] = lengths[66] = lengths[259] = 2;
  lengths[256] = lengths[271] = 3;
  return lengths;
}
std::vector<std::uint8_t> SmallLengthLengths() {
  std::vector<std::uint8_t> lengths(254, 0);
  lengths[0] = lengths[5] = 1;
  return lengths;
}

}  // namespace

TestStream& TestStream::Block(CodeSet set) {
  set_ = set;
  WriteLengthsWithFixedPreTree(bits_,
                               set == CodeSet::Flat ? FlatLiteralLengths() : SmallLiteralLengths());
  WriteLengthsWithFixedPreTree(bits_,
                               set == CodeSet::Flat ? FlatLengthLengths() : SmallLengthLengths());
  return *this;
}

void TestStream::LiteralTreeCode(unsigned symbol) {
  if (set_ == CodeSet::Flat) {
    if (symbol < 256) {
      bits_.Code(511 - symbol, 9);
    } else {
      bits_.Code(15 - (symbol - 256), 5);
    }
    return;
  }
  struct Word {
    unsigned symbol;
    std::uint32_t word;
    unsigned length;
  };
  static constexpr Word SmallWords[] = {
      {65, 0b10, 2}, {66, 0b01, 2}, {259, 0b00, 2}, {271, 0b110, 3}, {256, 0b111, 3}};
  for (const Word& word : SmallWords) {
    if (word.symbol == symbol) {
      bits_.Code(word.word, word.length);
      return;
    }
  }
  throw std::logic_error("symbol without a code in the small set");
}

void TestStream::LengthTreeCode(unsigned symbol) {
  if (set_ == CodeSet::Flat) {
    if (symbol < 2) {
      bits_.Code(1 - symbol, 7);
    } else {
      bits_.Code(257 - symbol, 8);
    }
    return;
  }
  if (symbol != 0 && symbol != 5) throw std::logic_error("length without a code in the small set");
  bits_.Code(symbol == 5 ? 0 : 1, 1);
}

TestStream& TestStream::Literal(std::uint8_t byte) {
  LiteralTreeCode(byte);
  return *this;
}

TestStream& TestStream::Literals(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t byte : bytes) LiteralTreeCode(byte);
  return *this;
}

TestStream& TestStream::Match(unsigned distance, unsigned length) {
  // Slot q >= 2 covers the distance codes 2^(q-1) .. 2^q - 1, with the offset in a q - 1 bit field.
  const unsigned code = distance - 1;
  unsigned slot = code;
  if (code >= 2) {
    slot = 2;
    while (code >= (1u << slot)) ++slot;
  }
  LiteralTreeCode(256 + slot);
  if (slot >= 2) bits_.Field(code - (1u << (slot - 1)), slot - 1);
  LengthTreeCode(length - 3);
  return *this;
}

TestStream& TestStream::Slot15(std::uint16_t field) {
  LiteralTreeCode(271);
  bits_.Field(field, 14);
  return *this;
}

TestStream& TestStream::EndBlock(bool last) {
  Slot15(0x3FFF);
  bits_.Field(last ? 1 : 0, 1);
  return *this;
}

}  // namespace adpcm
