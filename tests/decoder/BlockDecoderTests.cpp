// The table-driven block decoder against hand-worked values and against the reference decoder,
// which follows the meaning of a code sample by sample and shares no table with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/AdpcmFormat.h"
#include "block_decoder/BlockDecoder.h"
#include "block_decoder/DecoderTables.h"
#include "tests/decoder/DecoderTestSupport.h"

namespace adpcm {

namespace {

// --- The derived tables ------------------------------------------------------------------------

TEST(DecoderTables, EveryEntryFollowsItsRule) {
  for (int i = 0; i <= MaxStepIndex; ++i) {
    const int step = StepTable[static_cast<std::size_t>(i)];
    for (int n = 0; n < 16; ++n) {
      // Written out independently of NibbleDifference: the magnitude in eighths of a step, the
      // way the three magnitude bits add up with truncating shifts.
      int magnitude = step / 8;
      if (n & 4) magnitude += step;
      if (n & 2) magnitude += step / 2;
      if (n & 1) magnitude += step / 4;
      const int difference = (n & 8) ? -magnitude : magnitude;
      const int next = std::clamp(i + IndexTable[static_cast<std::size_t>(n)], 0, 88);
      const auto e = static_cast<std::size_t>(i * 16 + n);
      SCOPED_TRACE("index " + std::to_string(i) + " nibble " + std::to_string(n));
      EXPECT_EQ(DeltaTable[e], static_cast<std::uint16_t>(difference & 0xFFFF));
      EXPECT_EQ(NextIndexTable[e], next);
    }
  }
}

TEST(DecoderTables, WorkedEntries) {
  const std::vector<std::uint16_t> row0 = {0,     1,     3,     4,     7,     8,     10,    11,
                                           0,     65535, 65533, 65532, 65529, 65528, 65526, 65525};
  for (std::size_t n = 0; n < 16; ++n) EXPECT_EQ(DeltaTable[n], row0[n]) << "nibble " << n;
  EXPECT_EQ(DeltaTable.size(), 1424u);
  EXPECT_EQ(NextIndexTable.size(), 1424u);
  EXPECT_EQ(DeltaTable[88 * 16 + 7], 61436);  // 4095 + 32767 + 16383 + 8191
  EXPECT_EQ(DeltaTable[88 * 16 + 15], 4100);  // -61436 modulo 65536
  EXPECT_EQ(NextIndexTable[0 * 16 + 3], 0);   // 0 - 1, clamped
  EXPECT_EQ(NextIndexTable[10 * 16 + 12], 12);
  EXPECT_EQ(NextIndexTable[85 * 16 + 15], 88);  // 85 + 8, clamped
}

// --- Fixed values --------------------------------------------------------------------------------

// Runs one call over all of block with room for outSamples samples; returns what was written.
std::vector<std::int16_t> DecodeAll(const std::vector<std::uint8_t>& block, std::size_t outSamples,
                                    std::uint32_t blockSize = 36) {
  const std::vector<std::uint32_t> words = AsWords(block);
  std::vector<std::int16_t> out(outSamples);
  DecoderState state{};
  state.BlockSize = blockSize;
  std::int16_t* outPos = out.data();
  const std::uint32_t* inPos = words.data();
  DecodeBlock(outPos, inPos, static_cast<std::uint32_t>(2 * outSamples),
              static_cast<std::uint32_t>(block.size()), state);
  out.resize(static_cast<std::size_t>(outPos - out.data()));
  return out;
}

struct ValueCase {
  std::string name;
  std::vector<std::uint8_t> block;
  std::vector<std::int16_t> firstSamples;  // worked out by hand from the step and index tables
};

std::vector<std::uint8_t> Pad(BlockBuilder builder, int words) { return builder.Words(words, 0).Build(); }

TEST(DecodeBlock, HandWorkedValues) {
  const std::vector<ValueCase> cases = {
      // 1000 at index 0 (step 7): 7 adds 0+7+3+1 = 11 and moves to index 8 (step 16); 7 adds
      // 2+16+8+4 = 30, index 16 (step 34); 7 adds 4+34+17+8 = 63, index 24 (step 73); 0 adds 9,
      // index 23 (step 66); 8 subtracts 8, index 22 (step 60); 15 subtracts 7+60+30+15 = 112,
      // index 30 (step 130); 3 adds 16+65+32 = 113, index 29 (step 118); 12 subtracts 14+118.
      // The bytes pin the nibble order: low nibble first within a byte, bytes in file order.
      {"worked word", BlockBuilder().Header(1000, 0).Bytes({0x77, 0x07, 0xF8, 0xC3}).Words(7, 0).Build(),
       {1000, 1011, 1041, 1104, 1113, 1105, 993, 1106, 974}},
      {"bits 24..31 are ignored",
       BlockBuilder().Header(1000, 0, 0xA5).Bytes({0x77, 0x07, 0xF8, 0xC3}).Words(7, 0).Build(),
       {1000, 1011, 1041, 1104, 1113, 1105, 993, 1106, 974}},
      // Nibble 8 at index 0 adds 7 >> 3 = 0 and leaves the index at 0, as the final 7 shows.
      {"nibble 8 at step index 0", Pad(BlockBuilder().Header(0, 0).Word({8, 8, 8, 7, 0, 0, 0, 0}), 7),
       {0, 0, 0, 0, 11}},
      {"header sample -32768", Pad(BlockBuilder().Header(-32768, 0).Word({1, 9, 0, 0, 0, 0, 0, 0}), 7),
       {-32768, -32767, -32768}},
      // 32767 + 61436 wraps to 28667, below the old value: clamped to 32767.
      {"wrap past 32767", Pad(BlockBuilder().Header(32767, 88).Word({7, 0, 0, 0, 0, 0, 0, 0}), 7),
       {32767, 32767}},
      // -32768 + 61436 = 28668 needs no clamp, though the stored difference reads -4100 as signed.
      {"largest rise from -32768", Pad(BlockBuilder().Header(-32768, 88).Word({7, 0, 0, 0, 0, 0, 0, 0}), 7),
       {-32768, 28668}},
      {"largest fall from 32767", Pad(BlockBuilder().Header(32767, 88).Word({15, 0, 0, 0, 0, 0, 0, 0}), 7),
       {32767, -28669}},
      // 200 is clamped to 88 when the header word is read: 0 + 32767 >> 3 = 4095.
      {"step index above 88", Pad(BlockBuilder().Header(0, 200).Word({0, 0, 0, 0, 0, 0, 0, 0}), 7),
       {0, 4095}},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.block.size(), 36u);
    const std::vector<std::int16_t> out = DecodeAll(c.block, 64);
    ASSERT_EQ(out.size(), 64u);
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + static_cast<long>(c.firstSamples.size())),
              c.firstSamples);
    std::vector<std::int16_t> reference = ReferenceDecodeMono(c.block, 36);
    reference.resize(64);
    EXPECT_EQ(out, reference);
  }
}

TEST(DecodeBlock, SaturatesAtBothEndsAtStepIndex88) {
  // Every 7 adds at least 61436 and every 15 subtracts as much; the index stays at 88.
  const auto up = DecodeAll(BlockBuilder().Header(30000, 88).Words(8, 7).Build(), 65);
  const auto down = DecodeAll(BlockBuilder().Header(-30000, 88).Words(8, 15).Build(), 65);
  ASSERT_EQ(up.size(), 65u);
  ASSERT_EQ(down.size(), 65u);
  EXPECT_EQ(up[0], 30000);
  EXPECT_EQ(down[0], -30000);
  for (std::size_t i = 1; i < 65; ++i) {
    EXPECT_EQ(up[i], 32767) << "sample " << i;
    EXPECT_EQ(down[i], -32768) << "sample " << i;
  }
}

// --- Stop and resume -----------------------------------------------------------------------------

struct Call {
  std::uint32_t outBytes;
  std::uint32_t inBytes;  // from where the previous call left the input position
  // After the call:
  std::size_t samplesWritten;
  std::size_t wordsRead;
  std::uint32_t nibblesLeft;
  std::uint32_t bytesLeft;
};

struct ResumeCase {
  std::string name;
  std::size_t blocks;
  std::vector<Call> calls;
};

// Two 36-byte blocks whose headers differ from where the previous block ends, with varied nibbles.
std::vector<std::uint8_t> TwoBlocks() {
  std::vector<std::uint8_t> bytes = BlockBuilder().Header(-1234, 17).Bytes(RandomBytes(32, 7)).Build();
  const std::vector<std::uint8_t> second = BlockBuilder().Header(20000, 52).Bytes(RandomBytes(32, 8)).Build();
  bytes.insert(bytes.end(), second.begin(), second.end());
  return bytes;
}

TEST(DecodeBlock, StopsAndResumesAtEveryPoint) {
  const std::vector<ResumeCase> cases = {
      {"one block, 128 output bytes", 1, {{128, 36, 64, 9, 1, 0}}},
      {"64th nibble on a second call", 1, {{128, 36, 64, 9, 1, 0}, {2, 0, 1, 0, 0, 0}}},
      // 10 bytes: the header sample and four nibbles of the first data word.
      {"split after 10 output bytes", 1, {{10, 36, 5, 2, 4, 28}, {118, 28, 59, 7, 1, 0}}},
      // Output full right at the end of a word: the next call starts with the next word.
      {"split after one data word", 1, {{18, 36, 9, 2, 0, 28}, {110, 28, 55, 7, 1, 0}}},
      // Input used up after the header word.
      {"split after the header word", 1, {{128, 4, 1, 1, 0, 32}, {126, 32, 63, 8, 1, 0}}},
      {"input word by word", 1,
       {{130, 4, 1, 1, 0, 32}, {128, 4, 8, 1, 0, 28}, {112, 4, 8, 1, 0, 24}, {96, 28, 48, 6, 0, 0}}},
      {"output sample by sample across a word boundary", 1,
       {{16, 36, 8, 2, 1, 28}, {2, 0, 1, 0, 0, 28}, {2, 28, 1, 1, 7, 24}, {234, 24, 55, 6, 0, 0}}},
      {"two blocks in one call", 2, {{260, 72, 130, 18, 0, 0}}},
      // Input used up at the end of a block with output left: the next call begins a block.
      {"between blocks", 2, {{260, 36, 65, 9, 0, 0}, {130, 36, 65, 9, 0, 0}}},
      {"second block split inside a word", 2, {{140, 72, 70, 11, 4, 28}, {120, 28, 60, 7, 0, 0}}},
  };
  const std::vector<std::uint8_t> bytes = TwoBlocks();
  const std::vector<std::int16_t> reference = ReferenceDecodeMono(bytes, 36);
  ASSERT_EQ(reference.size(), 130u);
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint32_t> words = AsWords(bytes);
    std::vector<std::int16_t> out(200, 0x5555);
    DecoderState state{};
    state.BlockSize = 36;
    std::int16_t* outPos = out.data();
    const std::uint32_t* inPos = words.data();
    for (std::size_t k = 0; k < c.calls.size(); ++k) {
      SCOPED_TRACE("call " + std::to_string(k + 1));
      const Call& call = c.calls[k];
      std::int16_t* const outBefore = outPos;
      const std::uint32_t* const inBefore = inPos;
      DecodeBlock(outPos, inPos, call.outBytes, call.inBytes, state);
      EXPECT_EQ(static_cast<std::size_t>(outPos - outBefore), call.samplesWritten);
      EXPECT_EQ(static_cast<std::size_t>(inPos - inBefore), call.wordsRead);
      EXPECT_EQ(state.NibblesLeft, call.nibblesLeft);
      EXPECT_EQ(state.BytesLeft, call.bytesLeft);
      EXPECT_EQ(state.BlockSize, 36u);
      EXPECT_EQ(state.OutEnd, outBefore + call.outBytes / 2);
      EXPECT_EQ(state.InEnd, inBefore + call.inBytes / 4);
    }
    const auto written = static_cast<std::size_t>(outPos - out.data());
    const std::vector<std::int16_t> expected(reference.begin(), reference.begin() + static_cast<long>(written));
    EXPECT_EQ(std::vector<std::int16_t>(out.begin(), out.begin() + static_cast<long>(written)), expected);
    EXPECT_EQ(out[written], 0x5555) << "nothing is written past the output area";
  }
}

TEST(DecodeBlock, EachBlockStartsFromItsOwnHeader) {
  const std::vector<std::uint8_t> bytes = TwoBlocks();
  const std::vector<std::int16_t> both = DecodeAll(bytes, 130);
  const std::vector<std::uint8_t> secondAlone(bytes.begin() + 36, bytes.end());
  const std::vector<std::int16_t> second = DecodeAll(secondAlone, 65);
  ASSERT_EQ(both.size(), 130u);
  EXPECT_EQ(both[65], 20000);
  EXPECT_EQ(std::vector<std::int16_t>(both.begin() + 65, both.end()), second);
}

// --- Property: any way of cutting the areas gives the samples of one call --------------------------

TEST(DecodeBlock, ResumedDecodeEqualsOneCall) {
  std::mt19937 engine(20240521);
  auto random = [&engine] { return static_cast<std::uint32_t>(engine()); };
  const std::vector<std::uint32_t> blockSizes = {8, 12, 36, 72, 132};
  for (int round = 0; round < 400; ++round) {
    const std::uint32_t blockSize = blockSizes[random() % blockSizes.size()];
    const std::uint32_t blocks = 1 + random() % 4;
    const std::uint32_t inTotal = blockSize * blocks;
    std::vector<std::uint8_t> bytes = RandomBytes(inTotal, random());
    // Mostly valid step indices, so the samples move instead of sitting in the clamps.
    for (std::uint32_t b = 0; b < blocks; ++b) {
      if (random() % 4 != 0) bytes[b * blockSize + 2] = static_cast<std::uint8_t>(random() % 89);
    }
    const std::vector<std::uint32_t> words = AsWords(bytes);
    const std::uint32_t fullSamples = blocks * (1 + (blockSize - 4) * 2);
    // Room for the whole decode in a quarter of the rounds, else any budget down to one sample.
    const std::uint32_t outTotal = random() % 4 == 0 ? 2 * fullSamples : 2 * (1 + random() % fullSamples);
    SCOPED_TRACE("round " + std::to_string(round) + ", block size " + std::to_string(blockSize) +
                 ", blocks " + std::to_string(blocks) + ", output bytes " + std::to_string(outTotal));

    std::vector<std::int16_t> once(outTotal / 2);
    DecoderState onceState{};
    onceState.BlockSize = blockSize;
    std::int16_t* onceOut = once.data();
    const std::uint32_t* onceIn = words.data();
    DecodeBlock(onceOut, onceIn, outTotal, inTotal, onceState);

    std::vector<std::int16_t> pieces(outTotal / 2);
    DecoderState state{};
    state.BlockSize = blockSize;
    std::int16_t* outPos = pieces.data();
    const std::uint32_t* inPos = words.data();
    for (int calls = 0;; ++calls) {
      ASSERT_LT(calls, 10000) << "no progress";
      const auto outLeft = static_cast<std::uint32_t>(2 * (pieces.data() + pieces.size() - outPos));
      const auto inLeft = static_cast<std::uint32_t>(4 * (words.data() + words.size() - inPos));
      if (outLeft == 0 || (inLeft == 0 && state.NibblesLeft == 0)) break;
      std::uint32_t outBytes = 2 * (random() % (outLeft / 2 + 1));
      std::uint32_t inBytes = 4 * (random() % (inLeft / 4 + 1));
      // What a caller must give: a word when none is being decoded, and room for the header sample
      // when a block begins.
      if (state.NibblesLeft == 0 && inBytes == 0) inBytes = 4;
      if (state.NibblesLeft == 0 && state.BytesLeft == 0 && outBytes == 0) outBytes = 2;
      DecodeBlock(outPos, inPos, outBytes, inBytes, state);
    }
    EXPECT_EQ(pieces, once);
    EXPECT_EQ(outPos - pieces.data(), onceOut - once.data());
    // Where the input stands when the output fills first depends on the cuts (a call reads its
    // next word before it finds the output full); with room for everything, both read all.
    if (outTotal == 2 * fullSamples) {
      EXPECT_EQ(inPos - words.data(), onceIn - words.data());
      EXPECT_EQ(onceIn - words.data(), static_cast<long>(words.size()));
    }

    std::vector<std::int16_t> reference = ReferenceDecodeMono(bytes, blockSize);
    reference.resize(once.size());
    EXPECT_EQ(once, reference);
    if (HasFailure()) break;
  }
}

}  // namespace

}  // namespace adpcm
