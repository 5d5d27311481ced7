// Code tables: which sets of code lengths are accepted, which code words they give, the layout
// of lookup and nodes, and the transmission of code lengths through the PreTree.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "UnpackerTestSupport.h"
#include "unpacker/BitInput.h"
#include "unpacker/CodeTables.h"

namespace adpcm {

namespace {

struct TableCase {
  std::string name;
  std::vector<std::pair<unsigned, unsigned>> lengths;  // symbol, length; the rest are 0
  bool accepted;
  std::vector<std::pair<std::string, unsigned>> words;  // code word, first bit first; symbol
};

std::vector<std::uint8_t> Lengths(const TableCase& c, std::size_t count) {
  std::vector<std::uint8_t> lengths(count, 0);
  for (const auto& [symbol, length] : c.lengths) {
    lengths[symbol] = static_cast<std::uint8_t>(length);
  }
  return lengths;
}

std::vector<std::pair<unsigned, unsigned>> ChainLengths() {
  std::vector<std::pair<unsigned, unsigned>> lengths;
  for (unsigned symbol = 0; symbol < 15; ++symbol) lengths.emplace_back(symbol, symbol + 1);
  lengths.emplace_back(15, 16);
  lengths.emplace_back(16, 16);
  return lengths;
}

TEST(BuildDecodeTable, AcceptsAndRefusesAndAssignsCanonicalWords) {
  const std::vector<TableCase> cases = {
      // The higher symbol gets code 0.
      {"TwoOfLength1", {{5, 1}, {9, 1}}, true, {{"0", 9}, {"1", 5}}},
      // 32768 of the 65536 code space.
      {"SingleCode", {{7, 1}}, false, {}},
      {"NoCode", {}, false, {}},
      // Twice the code space: the tree is full after the two highest symbols; 2 and 3 get no
      // code (every one-bit word is taken by 5 and 4).
      {"FourOfLength1", {{2, 1}, {3, 1}, {4, 1}, {5, 1}}, true, {{"0", 5}, {"1", 4}}},
      {"SixOfLength1",
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}},
       true,
       {{"0", 5}, {"1", 4}}},
      // Length 1 first; then length 2 by decreasing symbol: 67 gets 10, 66 gets 11.
      {"ThreeSymbolExample",
       {{65, 1}, {66, 2}, {67, 2}},
       true,
       {{"0", 65}, {"10", 67}, {"11", 66}}},
      {"Incomplete", {{1, 1}, {2, 2}}, false, {}},
      // 81920: more than the code space but not a whole multiple of it.
      {"OverfullNotAMultiple", {{1, 1}, {2, 1}, {3, 2}}, false, {}},
      {"LengthsAbove16AreNoCode", {{1, 1}, {2, 1}, {3, 17}, {4, 255}}, true, {{"0", 2}, {"1", 1}}},
      {"LengthAbove16LeavesASingleCode", {{1, 1}, {2, 200}}, false, {}},
      // Symbol k has k ones and a 0; 16 has fifteen ones and a 0, 15 sixteen ones.
      {"CodesOf8And9And16Bits",
       ChainLengths(),
       true,
       {{"0", 0},
        {"11111110", 7},
        {"111111110", 8},
        {"1111111111111110", 16},
        {"1111111111111111", 15},
        {"111111111111110", 14}}},
      // The largest direct lookup entry: symbol 271 with 8 bits (here 256 codes of 8 bits).
      {"Symbol271With8Bits", {}, true, {}},
  };
  static DecodeTable<LiteralSymbols> table;
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> lengths = Lengths(c, LiteralSymbols);
    std::vector<std::pair<std::string, unsigned>> words = c.words;
    if (c.name == "Symbol271With8Bits") {
      // Symbols 16..271 with length 8: 271 comes first and gets 00000000, 16 gets 11111111.
      for (unsigned symbol = 16; symbol < LiteralSymbols; ++symbol) lengths[symbol] = 8;
      words = {{"00000000", 271}, {"11111111", 16}, {"00000001", 270}};
    }
    ASSERT_EQ(BuildDecodeTable(lengths.data(), table), c.accepted);
    for (const auto& [word, expected] : words) {
      SCOPED_TRACE(word);
      TestBitWriter writer;
      for (const char bit : word) writer.Code(bit == '1' ? 1 : 0, 1);
      writer.Field(0x5A, 7);  // follows the word, so a wrong word length shows
      SetInput(writer.Bytes(), 8192);
      StartBitInput(ReadInput);
      std::uint16_t symbol = 0xFFFF;
      ASSERT_TRUE(DecodeSymbol(table, symbol));
      EXPECT_EQ(symbol, expected);
      std::uint16_t after = 0;
      ASSERT_TRUE(GetBits(7, after));
      EXPECT_EQ(after, 0x5A);
    }
  }
}

TEST(BuildDecodeTable, FillsLookupAndNodePairs) {
  static DecodeTable<PreTreeSymbols> table;
  std::vector<std::uint8_t> lengths(PreTreeSymbols, 0);
  lengths[5] = lengths[9] = 1;
  ASSERT_TRUE(BuildDecodeTable(lengths.data(), table));
  // Direct entries: length 1 in bits 11..15, the symbol below. Paths start with bit 0.
  for (unsigned index = 0; index < LookupSize; ++index) {
    EXPECT_EQ(table.lookup[index], index % 2 == 0 ? 0x0809 : 0x0805) << index;
  }
  EXPECT_EQ(table.nodes[0], 2);  // the root's pair: slots 1 and 2
  EXPECT_EQ(table.nodes[1], -9);
  EXPECT_EQ(table.nodes[2], -5);

  // The chain: the internal node of depth k has pair reference 4k + 2 and sits in slot 2k.
  lengths.assign(PreTreeSymbols, 0);
  for (unsigned symbol = 0; symbol < 15; ++symbol) {
    lengths[symbol] = static_cast<std::uint8_t>(symbol + 1);
  }
  lengths[15] = lengths[16] = 16;
  ASSERT_TRUE(BuildDecodeTable(lengths.data(), table));
  EXPECT_EQ(table.lookup[0x00], 0x0800);  // symbol 0, length 1
  EXPECT_EQ(table.lookup[0x7F], 0x4007);  // seven ones then a 0: symbol 7, length 8
  EXPECT_EQ(table.lookup[0xFF], 0xF822);  // eight ones: a link to the depth-8 node's pair, 34
  EXPECT_EQ(table.nodes[0], 2);
  EXPECT_EQ(table.nodes[1], 0);  // symbol 0 negated
  EXPECT_EQ(table.nodes[2], 6);
  EXPECT_EQ(table.nodes[16], 34);
  EXPECT_EQ(table.nodes[17], -8);
  EXPECT_EQ(table.nodes[18], 38);
  EXPECT_EQ(table.nodes[31], -16);  // the depth-16 leaves: the higher symbol on the 0 side
  EXPECT_EQ(table.nodes[32], -15);
}

// A PreTree transmission: the 5-bit count of zero lengths at the end, then each sent length as
// a 3-bit field, where 7 is followed by (length - 7) 1 bits and a 0.
std::vector<std::uint8_t> PreTreeStream(unsigned zeroAtEnd, const std::vector<unsigned>& sent) {
  TestBitWriter writer;
  writer.Field(zeroAtEnd, 5);
  for (const unsigned length : sent) {
    if (length < 7) {
      writer.Field(length, 3);
      continue;
    }
    writer.Field(7, 3);
    for (unsigned i = 7; i < length; ++i) writer.Field(1, 1);
    writer.Field(0, 1);
  }
  writer.Field(0x15, 5);
  return writer.Bytes();
}

struct PreTreeCase {
  std::string name;
  unsigned zeroAtEnd;
  std::vector<unsigned> sent;  // as written; above 16 means more 1 bits than any length
  bool accepted;
};

TEST(ReadPreTree, ReadsLengthFieldsAndItsEscape) {
  const std::vector<PreTreeCase> cases = {
      {"Field6", 12, {1, 2, 3, 4, 5, 6, 6}, true},
      {"Escape7Then0", 11, {1, 2, 3, 4, 5, 6, 7, 7}, true},
      {"Escape7Then110", 9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 9}, true},
      {"Escape7WithTenOnes", 16, {1, 1, 17}, true},
      // The count of 1 bits is wider than a byte: 250 of them is the length 250, not a wrapped
      // length 1 that would refuse this set.
      {"Escape7With250Ones", 16, {1, 1, 257}, true},
      {"CountAbove19", 31, {}, false},
  };
  for (const PreTreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetInput(PreTreeStream(c.zeroAtEnd, c.sent), 8192);
    StartBitInput(ReadInput);
    ASSERT_EQ(ReadPreTree(), c.accepted);
    for (unsigned symbol = 0; symbol < PreTreeSymbols; ++symbol) {
      const unsigned expected = symbol < c.sent.size() ? c.sent[symbol] : 0;
      if (expected > MaxCodeLength) {
        EXPECT_GT(unpackerState.preTreeLengths[symbol], MaxCodeLength) << symbol;
      } else {
        EXPECT_EQ(unpackerState.preTreeLengths[symbol], expected) << symbol;
      }
    }
    if (c.accepted) {
      std::uint16_t after = 0;
      ASSERT_TRUE(GetBits(5, after));
      EXPECT_EQ(after, 0x15);
    }
  }
}

// Code lengths through a PreTree that codes symbols 0, 1, 2 with 2 bits and 3, 4 with 3 bits.
// By increasing length, decreasing symbol: 2 gets 00, 1 01, 0 10, then 4 110 and 3 111.
void WriteSmallPreTree(TestBitWriter& writer) {
  writer.Field(14, 5);  // symbols 5..18 have no code
  writer.Field(2, 3).Field(2, 3).Field(2, 3).Field(3, 3).Field(3, 3);
}

TEST(ReadCodeLengths, ReadsSingleLengthsAndZeroRuns) {
  TestBitWriter writer;
  WriteSmallPreTree(writer);
  writer.Field(254 - 33, 9);               // 33 lengths are sent
  writer.Code(0b111, 3);                   // [0] = 1
  writer.Code(0b10, 2);                    // [1] = 0
  writer.Code(0b01, 2).Field(4 - 3, 4);    // [2..5]: a run of 4 zeros
  writer.Code(0b110, 3);                   // [6] = 2
  writer.Code(0b00, 2).Field(25 - 20, 9);  // [7..31]: a run of 25 zeros
  writer.Code(0b110, 3);                   // [32] = 2
  writer.Field(0xB, 4);
  SetInput(writer.Bytes(), 3);
  StartBitInput(ReadInput);
  ASSERT_TRUE(ReadCodeLengths(unpackerState.lengthTable));
  std::vector<std::uint8_t> expected(LengthSymbols, 0);
  expected[0] = 1;
  expected[6] = expected[32] = 2;
  EXPECT_EQ(std::vector<std::uint8_t>(unpackerState.codeLengths.begin(),
                                      unpackerState.codeLengths.begin() + LengthSymbols),
            expected);
  std::uint16_t after = 0;
  ASSERT_TRUE(GetBits(4, after));
  EXPECT_EQ(after, 0xB);
}

TEST(ReadCodeLengths, ARunPastTheSentLengthsEndsTheReading) {
  TestBitWriter writer;
  WriteSmallPreTree(writer);
  writer.Field(254 - 4, 9);              // 4 lengths are sent
  writer.Code(0b111, 3).Code(0b111, 3);  // [0] = [1] = 1
  writer.Code(0b01, 2).Field(15, 4);     // a run of 18 zeros reaches far past [3]
  writer.Field(0x6, 3);                  // no further item is read
  SetInput(writer.Bytes(), 8192);
  StartBitInput(ReadInput);
  ASSERT_TRUE(ReadCodeLengths(unpackerState.lengthTable));
  EXPECT_EQ(unpackerState.codeLengths[0], 1);
  EXPECT_EQ(unpackerState.codeLengths[1], 1);
  for (unsigned symbol = 2; symbol < LengthSymbols; ++symbol) {
    EXPECT_EQ(unpackerState.codeLengths[symbol], 0) << symbol;
  }
  std::uint16_t after = 0;
  ASSERT_TRUE(GetBits(3, after));
  EXPECT_EQ(after, 0x6);
}

TEST(ReadCodeLengths, ACountOfTheWholeAlphabetOrMoreIsRefused) {
  for (const unsigned count : {254u, 300u, 511u}) {
    SCOPED_TRACE(count);
    TestBitWriter writer;
    WriteSmallPreTree(writer);
    writer.Field(count, 9);
    // Items that would make a valid code if they were read.
    writer.Code(0b111, 3).Code(0b111, 3);
    SetInput(writer.Bytes(), 8192);
    StartBitInput(ReadInput);
    EXPECT_FALSE(ReadCodeLengths(unpackerState.lengthTable));
  }
}

}  // namespace

}  // namespace adpcm
