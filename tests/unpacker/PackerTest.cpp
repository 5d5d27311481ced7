// The build-time packer: its bit order, its codes, its parse, round trips through the real
// unpacker, and the text table that the build generates.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <string>
#include <vector>

#include "UnpackerTestSupport.h"
#include "common/ByteOrder.h"
#include "texts/LoadTextTable.h"
#include "unpacker/PackedStreamFormat.h"
#include "texts/PackedTextTable.h"
#include "texts/TextTable.h"
#include "unpacker/UnpackText.h"
#include "tests/support/SampleData.h"
#include "tools/text_packer/BitWriter.h"
#include "tools/text_packer/HuffmanCodes.h"
#include "tools/text_packer/MatchFinder.h"
#include "tools/text_packer/StreamWriter.h"
#include "tools/text_packer/TextBlockLayout.h"

namespace adpcm {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each field goes out least significant bit first and each code most significant bit first,
// filling a byte from bit 0 upward; the first eight bits 1,0,1,1,1,0,1,1 sit at bits 0..7, giving
// 0xDD.
TEST(PackerBitWriter, WritesFieldsLowBitFirstAndCodesHighBitFirst) {
  packer::BitWriter writer;
  writer.WriteField(0b101, 3);  // bits 1, 0, 1
  writer.WriteCode(0b110, 3);   // bits 1, 1, 0
  writer.WriteField(0b11, 2);   // bits 1, 1: the byte is 1101 1101 read from bit 7 down
  // The code goes out bit 15 first, so its leading 1 lands in bit 0 of the second byte and its
  // trailing 1 in bit 7 of the third: 0x01, then 0x80.
  writer.WriteCode(0x8001, 16);
  EXPECT_EQ(writer.Finish(), Bytes({0xDD, 0x01, 0x80}));
}

// Sums 2^-length over the coded symbols and skips length 0; exactly 1.0 means the lengths form a
// complete prefix code, and sums of powers of two stay exact in a double.
double KraftSum(const std::vector<std::uint8_t>& lengths) {
  double sum = 0;
  for (const std::uint8_t length : lengths) {
    if (length > 0) sum += 1.0 / static_cast<double>(1u << length);
  }
  return sum;
}

// The cost of an unrestricted Huffman code: the sum of the weights of all merged nodes.
std::uint64_t HuffmanCost(const std::vector<std::uint32_t>& frequencies) {
  // A min-heap: each step merges the two lightest weights, and the merged weights add up to the
  // total bits of an optimal code; zero frequencies take no part, and a single symbol costs 0.
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> queue;
  for (const std::uint32_t frequency : frequencies) {
    if (frequency > 0) queue.push(frequency);
  }
  std::uint64_t cost = 0;
  while (queue.size() > 1) {
    const std::uint64_t a = queue.top();
    queue.pop();
    const std::uint64_t b = queue.top();
    queue.pop();
    cost += a + b;
    queue.push(a + b);
  }
  return cost;
}

// Total bits the given lengths spend on the given frequencies; lengths must have at least as many
// entries as frequencies.
std::uint64_t CodedSize(const std::vector<std::uint32_t>& frequencies,
                        const std::vector<std::uint8_t>& lengths) {
  std::uint64_t size = 0;
  for (std::size_t i = 0; i < frequencies.size(); ++i) {
    size += std::uint64_t{frequencies[i]} * lengths[i];
  }
  return size;
}

TEST(LimitedCodeLengths, IsOptimalWhenTheLimitDoesNotBind) {
  // A fixed seed makes every run see the same frequencies: about a third are zero, the rest
  // 1..1000.
  std::mt19937 random(7);  // 32-bit results
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint32_t> frequencies(LiteralSymbols);
    for (auto& frequency : frequencies) {
      frequency = random() % 3 == 0 ? 0 : static_cast<std::uint32_t>(random() % 1000 + 1);
    }
    const std::vector<std::uint8_t> lengths = packer::LimitedCodeLengths(frequencies, 16);
    EXPECT_EQ(KraftSum(lengths), 1.0);
    // With the limit not binding, the limited lengths must cost exactly what an unrestricted
    // Huffman code costs.
    EXPECT_EQ(CodedSize(frequencies, lengths), HuffmanCost(frequencies));
  }
}

TEST(LimitedCodeLengths, KeepsToSixteenBitsAndStaysComplete) {
  // Fibonacci frequencies give an unrestricted Huffman code a depth of 29.
  std::vector<std::uint32_t> frequencies(30);
  // The 30 Fibonacci weights force the cap of 16 to bind, so the result must reach 16 bits and
  // must cost more than the unrestricted code.
  frequencies[0] = frequencies[1] = 1;
  for (std::size_t i = 2; i < frequencies.size(); ++i) {
    frequencies[i] = frequencies[i - 1] + frequencies[i - 2];
  }
  const std::vector<std::uint8_t> lengths = packer::LimitedCodeLengths(frequencies, 16);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 16);
  EXPECT_EQ(KraftSum(lengths), 1.0);
  EXPECT_GT(CodedSize(frequencies, lengths), HuffmanCost(frequencies));
}

TEST(LimitedCodeLengths, CodesAtLeastTwoSymbols) {
  // With fewer than two used symbols, the lowest-numbered unused symbols are added until two have
  // length 1: none used gives 0 and 1, only symbol 2 gives 2 and 0, only symbol 0 gives 0 and 1.
  const std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint8_t>>> cases = {
      {{0, 0, 0, 0}, {1, 1, 0, 0}},
      {{0, 0, 9, 0}, {1, 0, 1, 0}},
      {{5, 0, 0, 0}, {1, 1, 0, 0}},
  };
  for (const auto& [frequencies, expected] : cases) {
    EXPECT_EQ(packer::LimitedCodeLengths(frequencies, 16), expected);
  }
}

TEST(CanonicalCodes, FollowLengthThenDecreasingSymbol) {
  // Symbol 65 alone has length 1 and gets 0; the next length starts at (0 + 1) << 1 = 10, which
  // goes to the higher symbol 67, and 66 then gets 11.
  std::vector<std::uint8_t> lengths(68, 0);
  lengths[65] = 1;
  lengths[66] = lengths[67] = 2;
  const std::vector<std::uint32_t> codes = packer::CanonicalCodes(lengths);
  EXPECT_EQ(codes[65], 0b0u);
  EXPECT_EQ(codes[67], 0b10u);
  EXPECT_EQ(codes[66], 0b11u);
}

// Replays a parse by the definition of LZ77 with 256 zero bytes of history.
Bytes Replay(const std::vector<packer::Item>& items) {
  // Replay starts from HistoryZeros zero bytes, so matches may reach into them; these bytes are
  // cut off before returning.
  Bytes out(HistoryZeros, 0);
  for (const packer::Item& item : items) {
    if (item.length == 0) {
      out.push_back(item.literal);
      continue;
    }
    EXPECT_GE(item.length, MinMatch);
    EXPECT_LE(item.length, MaxMatch);
    EXPECT_GE(item.distance, 1u);
    EXPECT_LE(item.distance, MaxDistance);
    EXPECT_LE(item.distance, out.size()) << "reaches before the zero history";
    // Bails out before the copy would read in front of the buffer; the empty result then fails the
    // comparison.
    if (item.distance > out.size()) return {};
    // Copying one byte at a time lets a match overlap its own output, so a distance shorter than
    // the length repeats bytes.
    for (unsigned i = 0; i < item.length; ++i) out.push_back(out[out.size() - item.distance]);
  }
  return Bytes(out.begin() + HistoryZeros, out.end());
}

TEST(FindItems, ParsesIntoValidItemsThatReplayTheData) {
  Bytes farRepeat = RandomData(1000, 1);
  const Bytes gap = RandomData(40000, 2);
  farRepeat.insert(farRepeat.end(), gap.begin(), gap.end());
  // The first 1000 bytes reappear 41000 bytes after their first copy, with random bytes between.
  farRepeat.insert(farRepeat.end(), farRepeat.begin(), farRepeat.begin() + 1000);
  const std::vector<Bytes> inputs = {Bytes(600, 0), Bytes(70000, 'a'), WordText(50000, 3),
                                     RandomData(5000, 4), farRepeat};
  for (const Bytes& data : inputs) {
    const std::vector<packer::Item> items = packer::FindItems(data);
    EXPECT_EQ(Replay(items), data);
  }
  // Leading zeros are matched from the history before the data.
  EXPECT_NE(packer::FindItems(Bytes(600, 0)).front().length, 0);
}

TEST(PackStream, RoundTripsThroughTheUnpacker) {
  // Sizes around 256, 33024 and 65792 sit at the boundaries where UnpackText splits its output
  // calls.
  const std::vector<std::size_t> sizes = {0,    1,     2,     3,     255,   256,    257,
                                          1000, 33023, 33024, 33025, 65792, 100000, 300000};
  for (const std::size_t size : sizes) {
    for (const bool text : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (text ? " text bytes" : " random bytes"));
      const Bytes data = text ? WordText(size, static_cast<unsigned>(size)) : RandomData(size, 9);
      const Bytes stream = packer::PackStream(data);
      const UnpackRun run = Unpack(stream);
      EXPECT_EQ(run.result, UnpackOk);
      EXPECT_EQ(run.output, data);
      if (text && size >= 1000) {
        // Word text of 1000 bytes or more must pack to under half its size.
        EXPECT_LT(stream.size(), size / 2);
      }
    }
  }
  // The largest inputs take several blocks.
  EXPECT_GT(packer::FindItems(RandomData(300000, 9)).size(), 4 * packer::MaxBlockItems);
  // Word text packs into fewer items than random data but still needs more than one block.
  EXPECT_GT(packer::FindItems(WordText(300000, 300000)).size(), packer::MaxBlockItems);
}

TEST(PackStream, RoundTripsWhateverTheDelivery) {
  const Bytes data = WordText(40000, 11);
  const Bytes stream = packer::PackStream(data);
  // ReadInput hands over at most perCall bytes per call, so code words and fields straddle reads.
  for (const std::uint32_t perCall : {1u, 2u, 3u, 7u}) {
    const UnpackRun run = Unpack(stream, perCall);
    EXPECT_EQ(run.result, UnpackOk);
    EXPECT_EQ(run.output, data);
  }
}

TEST(PackedTextTable, IsSmallerThanTheTextsAndUnpacksToThem) {
  const std::uint32_t packedSize = LoadU32LE(PackedTextTable + PackedSizeOffset);
  const std::uint32_t unpackedSize = LoadU32LE(PackedTextTable + UnpackedSizeOffset);
  const Bytes expected = packer::LayOutTextBlock(packer::ConsoleTexts());
  EXPECT_EQ(unpackedSize, expected.size());
  // The packed stream plus its header must be smaller than the laid-out texts.
  EXPECT_LT(packedSize + PackedTableHeaderSize, unpackedSize);

  LoadTextTable(PackedTextTable);
  ASSERT_NE(TextBlock, nullptr);
  EXPECT_EQ(Bytes(TextBlock.get(), TextBlock.get() + unpackedSize), expected);
  for (std::size_t i = 0; i < TextCount; ++i) {
    EXPECT_EQ(std::string_view(TextTable[i]), packer::ConsoleTexts()[i]) << i;
  }
  // This test has no fixture TearDown, so it releases the block itself.
  ReleaseTextBlock();
}

}  // namespace

}  // namespace adpcm
