// UnpackText on hand-built streams: the output call pattern, matches and the history before the
// data, blocks, the write status, and bad or cut-short streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UnpackerTestSupport.h"
#include "unpacker/UnpackText.h"

namespace adpcm {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Output that does not repeat within a few hundred bytes, so misplaced copies show.
Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8) * 13 + 1);
  }
  return bytes;
}

// What a match appends, by the definition of LZ77: each byte copied from distance bytes back,
// after the previous one was appended. The history before the data is zero.
void AppendMatch(Bytes& out, std::size_t distance, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    out.push_back(out.size() >= distance ? out[out.size() - distance] : 0);
  }
}

Bytes LiteralStream(const Bytes& literals) {
  return TestStream().Block(CodeSet::Flat).Literals(literals).EndBlock(true).Bytes();
}

TEST(UnpackText, HandsOverOutputInTheFlushPattern) {
  const std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> cases = {
      {0, {}},          {255, {255}},          {256, {256}},
      {33023, {33023}}, {33024, {32768, 256}}, {65792, {32768, 32768, 256}},
  };
  for (const auto& [size, calls] : cases) {
    SCOPED_TRACE(size);
    const Bytes expected = Pattern(size);
    const UnpackRun run = Unpack(LiteralStream(expected));
    EXPECT_EQ(run.result, UnpackOk);
    EXPECT_EQ(run.callSizes, calls);
    EXPECT_EQ(run.output, expected);
  }
}

TEST(UnpackText, IgnoresTheFirstBit) {
  for (const unsigned firstBit : {0u, 1u}) {
    const UnpackRun run = Unpack(
        TestStream(firstBit).Block(CodeSet::Flat).Literals({'a', 'b'}).EndBlock(true).Bytes());
    EXPECT_EQ(run.result, UnpackOk);
    EXPECT_EQ(run.output, Bytes({'a', 'b'}));
  }
}

TEST(UnpackText, MatchesAtTheStartReachIntoZeros) {
  const std::vector<std::pair<unsigned, unsigned>> matches = {
      {1, 3}, {2, 10}, {256, 256}, {200, 3}};
  for (const auto& [distance, length] : matches) {
    SCOPED_TRACE(std::to_string(distance) + " back, " + std::to_string(length) + " long");
    const UnpackRun run = Unpack(TestStream()
                                     .Block(CodeSet::Flat)
                                     .Match(distance, length)
                                     .Literal('z')
                                     .EndBlock(true)
                                     .Bytes());
    Bytes expected(length, 0);
    expected.push_back('z');
    EXPECT_EQ(run.result, UnpackOk);
    EXPECT_EQ(run.output, expected);
  }
  // A literal, then 4 bytes from 257 back: 256 of them before the data, the last is the literal.
  const UnpackRun run =
      Unpack(TestStream().Block(CodeSet::Flat).Literal('Q').Match(257, 4).EndBlock(true).Bytes());
  EXPECT_EQ(run.output, Bytes({'Q', 0, 0, 0, 0}));
}

TEST(UnpackText, ADistanceOfOneRepeatsTheLastByte) {
  const UnpackRun run =
      Unpack(TestStream().Block(CodeSet::Flat).Literal('x').Match(1, 256).EndBlock(true).Bytes());
  EXPECT_EQ(run.result, UnpackOk);
  EXPECT_EQ(run.output, Bytes(257, 'x'));
}

TEST(UnpackText, Slot15BelowTheMarkerIsAFarMatch) {
  Bytes expected = Pattern(32767);
  TestStream stream;
  stream.Block(CodeSet::Flat).Literals(expected);
  stream.Slot15(16382).Bits().Code(257 - 7, 8);  // field 16382: distance 32767; length 10
  AppendMatch(expected, 32767, 10);
  stream.Slot15(0).Bits().Code(257 - 2, 8);  // field 0: distance 16385; length 5
  AppendMatch(expected, 16385, 5);
  const UnpackRun run = Unpack(stream.EndBlock(true).Bytes());
  EXPECT_EQ(run.result, UnpackOk);
  EXPECT_EQ(run.output, expected);
}

TEST(UnpackText, BlocksBringTheirOwnCodesAndMatchesReachAcrossThem) {
  // The first block ends just past the second flush, so its last 300 bytes sit at ring indices
  // 256..555, inside the bytes lent as scratch while the next block's tables are read.
  Bytes expected = Pattern(33324);
  TestStream stream;
  stream.Block(CodeSet::Flat).Literals(expected).EndBlock(false);
  stream.Block(CodeSet::Small).Literals({'A', 'B'});
  expected.insert(expected.end(), {'A', 'B'});
  stream.Match(7, 8);  // slot 3, length symbol 5
  AppendMatch(expected, 7, 8);
  stream.Match(1, 3);
  AppendMatch(expected, 1, 3);
  stream.Match(16385, 3);  // slot 15, field 0
  AppendMatch(expected, 16385, 3);
  stream.EndBlock(false);
  stream.Block(CodeSet::Flat).Match(316, 256).Literal('!');
  AppendMatch(expected, 316, 256);
  expected.push_back('!');
  stream.EndBlock(true);

  for (const std::uint32_t perCall : {1u, 3u, 8192u}) {
    SCOPED_TRACE("bytes per call " + std::to_string(perCall));
    const UnpackRun run = Unpack(stream.Bytes(), perCall);
    EXPECT_EQ(run.result, UnpackOk);
    EXPECT_EQ(run.output, expected);
  }
}

TEST(UnpackText, AStatusOf1StopsAtOnceAndOtherStatusesChangeNothing) {
  const Bytes data = Pattern(65792);
  const Bytes stream = LiteralStream(data);
  UnpackRun run = Unpack(stream, 8192, 0);
  EXPECT_EQ(run.result, UnpackOk);
  EXPECT_EQ(run.callSizes, std::vector<std::uint32_t>({32768}));

  for (const std::int32_t status : {2, 0, -1}) {
    SCOPED_TRACE(status);
    run = Unpack(stream, 8192, -1, status);
    EXPECT_EQ(run.result, UnpackOk);
    EXPECT_EQ(run.callSizes, std::vector<std::uint32_t>({32768, 32768, 256}));
    EXPECT_EQ(run.output, data);
  }
}

Bytes StreamWithBadSecondBlock() {
  TestStream stream;
  stream.Block(CodeSet::Flat).Literals({'h', 'e', 'l', 'l', 'o'}).EndBlock(false);
  std::vector<std::uint8_t> literalLengths(272, 0);
  literalLengths[271] = 1;  // a single code
  WriteLengthsWithFixedPreTree(stream.Bits(), literalLengths);
  std::vector<std::uint8_t> lengthLengths(254, 0);
  lengthLengths[0] = lengthLengths[1] = 1;
  WriteLengthsWithFixedPreTree(stream.Bits(), lengthLengths);
  stream.Bits().Code(0, 1).Field(0x3FFF, 14).Field(1, 1);
  return stream.Bytes();
}

TEST(UnpackText, ABadTableInTheSecondBlockDeliversTheFirstBlocksOutput) {
  const UnpackRun run = Unpack(StreamWithBadSecondBlock());
  EXPECT_EQ(run.result, UnpackBadStream);
  EXPECT_EQ(run.callSizes, std::vector<std::uint32_t>({5}));
  EXPECT_EQ(run.output, Bytes({'h', 'e', 'l', 'l', 'o'}));

  // A status of 1 at the final write makes the result 0, also after a failure.
  EXPECT_EQ(Unpack(StreamWithBadSecondBlock(), 8192, 0).result, UnpackOk);
}

TEST(UnpackText, InputEndingBeforeACodeWordIsCompleteFails) {
  TestStream stream;
  stream.Block(CodeSet::Flat).Literals({'a', 'b', 'c', 'd', 'e'});
  const std::size_t bitsBefore = stream.Bits().BitCount();
  stream.Literal('f').EndBlock(true);
  Bytes cut = stream.Bytes();
  cut.resize(bitsBefore / 8 + 1);  // holds at most 8 of the 9 bits of the literal 'f'
  const UnpackRun run = Unpack(cut, 1);
  EXPECT_EQ(run.result, UnpackBadStream);
  EXPECT_EQ(run.output, Bytes({'a', 'b', 'c', 'd', 'e'}));
}

TEST(UnpackText, EveryCutOfAStreamFailsAndDeliversAPrefix) {
  TestStream stream;
  stream.Block(CodeSet::Flat).Literals({'a', 'b', 'c'}).Match(3, 20).Literal('d').EndBlock(false);
  stream.Block(CodeSet::Small).Literals({'A', 'B'}).Match(5, 3).EndBlock(true);
  const Bytes full = stream.Bytes();
  const UnpackRun whole = Unpack(full, 1);
  ASSERT_EQ(whole.result, UnpackOk);
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(size);
    const UnpackRun run = Unpack(Bytes(full.begin(), full.begin() + static_cast<long>(size)), 2);
    EXPECT_EQ(run.result, UnpackBadStream);
    ASSERT_LE(run.output.size(), whole.output.size());
    EXPECT_TRUE(std::equal(run.output.begin(), run.output.end(), whole.output.begin()));
  }
}

TEST(UnpackText, AnEmptyBlockWritesNothing) {
  const UnpackRun run = Unpack(TestStream().Block(CodeSet::Small).EndBlock(true).Bytes());
  EXPECT_EQ(run.result, UnpackOk);
  EXPECT_TRUE(run.callSizes.empty());
}

TEST(UnpackText, AnEmptyInputIsABadStream) {
  const UnpackRun run = Unpack({});
  EXPECT_EQ(run.result, UnpackBadStream);
  EXPECT_TRUE(run.callSizes.empty());
}

}  // namespace

}  // namespace adpcm
