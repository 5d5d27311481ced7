// Bit input: fields least significant bit first, code words most significant bit first, refills
// across any delivery pattern, and what happens at the end of the input.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UnpackerTestSupport.h"
#include "unpacker/BitInput.h"
#include "unpacker/CodeTables.h"

namespace adpcm {

namespace {

void StartInput(std::vector<std::uint8_t> bytes, std::uint32_t bytesPerCall = 8192) {
  SetInput(std::move(bytes), bytesPerCall);
  StartBitInput(ReadInput);
}

std::uint16_t Bits(unsigned n) {
  std::uint16_t value = 0xDEAD;
  EXPECT_TRUE(GetBits(n, value)) << n << " bits";
  return value;
}

// Symbols 0..14 have lengths 1..15 and symbols 15 and 16 length 16, so the code words are
// symbol k: k ones and a 0 (k <= 14); symbol 16: fifteen ones and a 0; symbol 15: sixteen ones.
DecodeTable<PreTreeSymbols>& ChainTable() {
  static DecodeTable<PreTreeSymbols> table;
  std::vector<std::uint8_t> lengths(PreTreeSymbols, 0);
  for (unsigned symbol = 0; symbol < 15; ++symbol) {
    lengths[symbol] = static_cast<std::uint8_t>(symbol + 1);
  }
  lengths[15] = lengths[16] = 16;
  EXPECT_TRUE(BuildDecodeTable(lengths.data(), table));
  return table;
}
void WriteChainCode(TestBitWriter& writer, unsigned symbol) {
  if (symbol <= 14) {
    writer.Code((1u << (symbol + 1)) - 2, symbol + 1);
  } else {
    writer.Code(symbol == 16 ? 0xFFFE : 0xFFFF, 16);
  }
}

TEST(GetBits, TakesFieldsLeastSignificantBitFirst) {
  // 0xB4 = 1011 0100: the first three bits taken are 0, 0, 1, read as the field 100 = 4; the
  // next five are 1, 0, 1, 1, 0 (bits 3..7), the field 10110 = 22.
  StartInput({0xB4, 0x01});
  EXPECT_EQ(Bits(3), 4);
  EXPECT_EQ(Bits(5), 22);
  EXPECT_EQ(Bits(1), 1);
}

TEST(GetBits, ReadsTheSameFieldsWhateverTheDelivery) {
  const std::vector<std::pair<std::uint16_t, unsigned>> fields = {
      {1, 1},       {5, 3},  {0xA, 4},     {0x13, 5},    {0x1FF, 9},   {0x2AAA, 14},
      {0xFFFF, 16}, {0, 16}, {0x8001, 16}, {0x1234, 13}, {0x3FFF, 14}, {7, 3}};
  TestBitWriter writer;
  for (const auto& [value, width] : fields) writer.Field(value, width);
  // 1 to 3 bytes per call put the two-byte fetch across one, two and no refills.
  for (const std::uint32_t perCall : {1u, 2u, 3u, 8192u}) {
    SCOPED_TRACE("bytes per call " + std::to_string(perCall));
    StartInput(writer.Bytes(), perCall);
    for (const auto& [value, width] : fields) EXPECT_EQ(Bits(width), value);
  }
}

TEST(GetBits, LastFieldMayEndInsideAFetchThatRunsPastTheEnd) {
  std::uint16_t value;
  StartInput({0xA5});
  EXPECT_EQ(Bits(8), 0xA5);  // its 16-bit fetch found only one byte
  EXPECT_FALSE(GetBits(1, value));

  StartInput({0x12, 0x34, 0x56});
  EXPECT_EQ(Bits(16), 0x3412);
  EXPECT_EQ(Bits(8), 0x56);
  EXPECT_FALSE(GetBits(1, value));
}

TEST(GetBits, FailsOnBitsPastTheEnd) {
  std::uint16_t value;
  StartInput({0x12}, 1);
  EXPECT_FALSE(GetBits(9, value));

  StartInput({});
  EXPECT_FALSE(GetBits(1, value));
  EXPECT_FALSE(GetBits(16, value));
}

TEST(RefillInput, NeverCallsTheCallbackAgainAfterTheEnd) {
  std::uint16_t value;
  StartInput({0x01, 0x02}, 1);
  EXPECT_EQ(Bits(16), 0x0201);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(GetBits(4, value));
  EXPECT_EQ(RefillInput(), 0);
  EXPECT_EQ(ReadCallsAfterEnd(), 0);
}

TEST(DecodeSymbol, DecodesCodesOf8And9And16BitsAcrossBytesAndRefills) {
  DecodeTable<PreTreeSymbols>& table = ChainTable();
  const std::vector<unsigned> symbols = {16, 8, 0, 7, 15, 1, 14, 9};
  TestBitWriter writer;
  writer.Field(5, 3);  // a field first, so that no code starts on a byte boundary
  for (const unsigned symbol : symbols) WriteChainCode(writer, symbol);
  writer.Field(0x2D, 7);  // a field after the codes shows that each took exactly its bits
  for (const std::uint32_t perCall : {1u, 2u, 3u, 8192u}) {
    SCOPED_TRACE("bytes per call " + std::to_string(perCall));
    StartInput(writer.Bytes(), perCall);
    EXPECT_EQ(Bits(3), 5);
    for (const unsigned expected : symbols) {
      std::uint16_t symbol = 0xFFFF;
      ASSERT_TRUE(DecodeSymbol(table, symbol));
      EXPECT_EQ(symbol, expected);
    }
    EXPECT_EQ(Bits(7), 0x2D);
  }
}

TEST(DecodeSymbol, UsesTheLastRealBitsAndFailsOnFiller) {
  // Four 2-bit codes: symbols 3, 2, 1, 0 get 00, 01, 10, 11. One byte holds all four words;
  // from the second decode on the refill finds the input ended and pads with filler.
  static DecodeTable<PreTreeSymbols> table;
  std::vector<std::uint8_t> lengths(PreTreeSymbols, 0);
  lengths[0] = lengths[1] = lengths[2] = lengths[3] = 2;
  ASSERT_TRUE(BuildDecodeTable(lengths.data(), table));
  TestBitWriter writer;
  writer.Code(0b00, 2).Code(0b01, 2).Code(0b10, 2).Code(0b11, 2);
  StartInput(writer.Bytes());
  std::uint16_t symbol;
  for (const unsigned expected : {3u, 2u, 1u, 0u}) {
    ASSERT_TRUE(DecodeSymbol(table, symbol));
    EXPECT_EQ(symbol, expected);
  }
  EXPECT_FALSE(DecodeSymbol(table, symbol));
}

TEST(DecodeSymbol, FailsWhenTheInputEndsBeforeACodeWordIsComplete) {
  DecodeTable<PreTreeSymbols>& table = ChainTable();
  std::uint16_t symbol;
  // The first 8 bits of symbol 8's 9-bit word: the walk after the lookup finds no more input.
  StartInput({0xFF});
  EXPECT_FALSE(DecodeSymbol(table, symbol));

  // Symbols 0, 1, 2 (0, 10, 110) and then two of the four bits of symbol 3 (1110).
  TestBitWriter writer;
  writer.Code(0b0, 1).Code(0b10, 2).Code(0b110, 3).Code(0b11, 2);
  StartInput(writer.Bytes(), 1);
  for (const unsigned expected : {0u, 1u, 2u}) {
    ASSERT_TRUE(DecodeSymbol(table, symbol));
    EXPECT_EQ(symbol, expected);
  }
  EXPECT_FALSE(DecodeSymbol(table, symbol));
  EXPECT_EQ(ReadCallsAfterEnd(), 0);
}

}  // namespace

}  // namespace adpcm
