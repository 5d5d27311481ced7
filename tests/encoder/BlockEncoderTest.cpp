// EncodeBlock against hand-worked blocks, and against an independent decoder on random input.
#include "block_encoder/BlockEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/AdpcmFormat.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace {

constexpr std::uint8_t Canary = 0xCC;
constexpr std::size_t OutputRoom = 96;  // more than the largest block, to see overruns

// Samples of one channel: index 0 is the header sample, indices 1..64 are coded. Unlisted
// samples are 0, which is what the driver's 65th frame always holds.
std::vector<std::int16_t> Channel(std::initializer_list<std::int16_t> head, std::size_t count = 65) {
  std::vector<std::int16_t> s(head);
  s.resize(count, 0);
  return s;
}
std::vector<std::int16_t> Constant(std::int16_t value, std::size_t count) {
  std::vector<std::int16_t> s(count, value);
  s.back() = 0;  // the zero frame behind the piece
  return s;
}
std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& left,
                                     const std::vector<std::int16_t>& right) {
  std::vector<std::int16_t> out;
  for (std::size_t i = 0; i < left.size(); ++i) {
    out.push_back(left[i]);
    out.push_back(right[i]);
  }
  return out;
}
Bytes Hex(const std::string& text) {  // "A7 08 ..." ; "*N" repeats 00 N times
  Bytes out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '*') {
      std::size_t end = text.find(' ', i);
      if (end == std::string::npos) end = text.size();
      out.insert(out.end(), std::stoul(text.substr(i + 1, end - i - 1)), 0);
      i = end;
    } else {
      out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

struct WorkedBlock {
  const char* label;
  std::int32_t channels;
  std::int32_t byteCount;
  std::vector<std::int16_t> frames;  // exactly the frames EncodeBlock may read
  std::int32_t startIndex0;
  std::int32_t startIndex1;
  Bytes expected;
  std::int32_t endIndex0;
  std::int32_t endIndex1;
  friend void PrintTo(const WorkedBlock& c, std::ostream* os) { *os << c.label; }
};

std::vector<WorkedBlock> WorkedBlocks() {
  const auto example1000 = Channel({0, 1000});
  const auto header1000 = std::string("00 00 00 00 ");
  return {
      // Every code 0; step 7 adds 7 >> 3 = 0 each time, and the index stays clamped at 0.
      {"ZeroPiece", 1, 128, Channel({}), 0, 0, Hex("*36"), 0, 0},
      // Sample 1 takes code 7 (predictor 11, index 8), samples 2..8 codes 10 8 0 8 0 8 0,
      // sample 9 code 8, then 0s: the index decays back to 0.
      {"Step1000", 1, 128, example1000, 0, 0, Hex(header1000 + "A7 08 08 08 08 00 00 00 *24"), 0,
       0},
      // 32767 against predictor 32000 at index 88: d = 767 is below 32767, 16383 and 8191, so
      // code 0, predictor 32767 - 767 + 4095 = 36095 clamped to 32767, index 87. Had the clamp
      // been missed, sample 2 (32767 again) would code as 8. Codes 0 walk the index down to 25
      // by sample 63; the zero sample 64 then takes code 15 and index 33.
      {"ClampedPredictor", 1, 128, [] {
         auto s = Constant(32767, 65);
         s[0] = 32000;
         return s;
       }(),
       88, 0, Hex("00 7D 58 00 *31 F0"), 33, 0},
      // Index 0 (step 7): moves of +1 +3 +4 -1 -3 -4 give codes 1 2 3 9 10 11, each with an
      // index change of -1 that the clamp holds at 0; two silent samples code 0.
      {"IndexClampLow", 1, 4, {0, 1, 4, 8, 7, 4, 0, 0, 0}, 0, 0, Hex("00 00 00 00 21 93 BA 00"), 0,
       0},
      // Index 88 (step 32767, halves 16383 8191 4095): moves of 65535, -61436, 50000, -45000,
      // 42000, -50000, 35000, -35000 give codes 7 15 6 13 5 14 4 12; every index change is
      // positive and the clamp holds 88.
      {"IndexClampHigh", 1, 4, {-32768, 32767, -32768, 17232, -24523, 17424, -29523, 2232, -30906},
       88, 0, Hex("00 80 58 00 F7 D6 E5 C4"), 88, 0},
      // All 10000: codes 0 for samples 1..63, the zero sample 64 takes code 15 (index 0 -> 8).
      {"Constant10000", 1, 128, Constant(10000, 65), 0, 0, Hex("10 27 00 00 *31 F0"), 8, 0},
      // A zero piece entered at index 8 (what the block above leaves): predictor 0 overshoots
      // by step / 8 each code 0, codes 0 8 8 0 8 0 8 0, then 9 at index 0, then 0s.
      {"ZeroPieceFromIndex8", 1, 128, Channel({}), 8, 0,
       Hex("00 00 08 00 80 08 08 08 09 00 00 00 *24"), 0, 0},
      // Equal channels: equal headers and equal word pairs.
      {"StereoEqual", 2, 256, Interleave(example1000, example1000), 0, 0,
       Hex("*8 A7 08 08 08 A7 08 08 08 08 00 00 00 08 00 00 00 *48"), 0, 0},
      // Channel 0 the 1000 step, channel 1 all 10000: headers left then right, then word k of
      // the left at 8 + 8k and of the right at 12 + 8k, so the right's last code ends the block.
      {"StereoInterleave", 2, 256, Interleave(example1000, Constant(10000, 65)), 0, 0,
       Hex("00 00 00 00 10 27 00 00 A7 08 08 08 00 00 00 00 08 00 00 00 *51 F0"), 0, 8},
      // S = 1: headers only, with the indices given; the indices are left as they were.
      {"OneFrameMono", 1, 2, {1234}, 30, 0, Hex("D2 04 1E 00"), 30, 0},
      {"OneFrameStereo", 2, 4, {-2, 7}, 5, 88, Hex("FE FF 05 00 07 00 58 00"), 5, 88},
  };
}

class WorkedBlockTest : public testing::TestWithParam<WorkedBlock> {};

TEST_P(WorkedBlockTest, GivesTheHandWorkedBytesAndIndices) {
  const WorkedBlock& c = GetParam();
  Bytes block(OutputRoom, Canary);
  std::int32_t index0 = c.startIndex0;
  std::int32_t index1 = c.channels == 2 ? c.startIndex1 : -77;  // mono must not touch it
  const std::int32_t size =
      EncodeBlock(c.byteCount, block.data(), c.frames.data(), c.channels, index0, index1);

  ASSERT_EQ(static_cast<std::size_t>(size), c.expected.size());
  EXPECT_EQ(Bytes(block.begin(), block.begin() + size), c.expected);
  EXPECT_EQ(Bytes(block.begin() + size, block.end()), Bytes(OutputRoom - c.expected.size(), Canary));
  EXPECT_EQ(index0, c.endIndex0);
  EXPECT_EQ(index1, c.channels == 2 ? c.endIndex1 : -77);
}

INSTANTIATE_TEST_SUITE_P(EncodeBlock, WorkedBlockTest, testing::ValuesIn(WorkedBlocks()),
                         [](const auto& test) { return std::string(test.param.label); });

// The size rule: S frames give S - 1 codes rounded up to whole words of 8 per channel, reading
// frames 0..n only (the frames vector is exactly that long, so a sanitizer build catches any
// read beyond) and writing exactly the returned count.
TEST(EncodeBlock, WritesHeadersAndWholeWordsForEveryPieceSize) {
  for (std::int32_t channels = 1; channels <= 2; ++channels) {
    for (std::int32_t frames = 0; frames <= 70; ++frames) {
      const std::int32_t codes = frames < 2 ? 0 : ((frames - 1) + 7) / 8 * 8;
      std::vector<std::int16_t> input(static_cast<std::size_t>((codes + 1) * channels), 321);
      Bytes block(200, Canary);
      std::int32_t index0 = 3;
      std::int32_t index1 = 4;
      const std::int32_t size = EncodeBlock(frames * 2 * channels, block.data(), input.data(),
                                            channels, index0, index1);
      SCOPED_TRACE(testing::Message() << "channels " << channels << " frames " << frames);
      ASSERT_EQ(size, (codes / 2 + 4) * channels);
      EXPECT_EQ(block[static_cast<std::size_t>(size)], Canary);
      EXPECT_NE(block[static_cast<std::size_t>(size) - 1], Canary);
    }
  }
}

// The largest magnitude level a code can express that does not exceed m, searched over all
// eight levels rather than chosen bit by bit as the encoder does.
std::uint32_t BestMagnitude(std::int32_t m, std::int32_t step) {
  std::uint32_t best = 0;
  for (std::uint32_t q = 0; q < 8; ++q) {
    const std::int32_t level =
        ((q & 4) ? step : 0) + ((q & 2) ? step >> 1 : 0) + ((q & 1) ? step >> 2 : 0);
    if (level <= m) best = q;  // levels rise with q, so the last one that fits is the largest
  }
  return best;
}

// Random blocks through the reference decoder: at every sample the code in the block must be
// the quantiser's choice for the move from the predictor the decoder reconstructed, so the
// encoder predicted from exactly what a decoder will hold; the indices must agree at the end.
TEST(EncodeBlock, EveryCodeQuantisesFromTheDecodersReconstruction) {
  std::mt19937 random(20240613);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::int32_t channels = 1 + trial % 2;
    const int shape = (trial / 2) % 4;
    std::vector<std::int16_t> frames(static_cast<std::size_t>(65 * channels));
    std::uniform_int_distribution<int> full(-32768, 32767);
    std::uniform_int_distribution<int> small(-60, 60);
    const double amplitude = std::uniform_real_distribution<double>(0.0, 32767.0)(random);
    const double rate = std::uniform_real_distribution<double>(0.001, 1.5)(random);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      int v = 0;
      switch (shape) {
        case 0: v = full(random); break;                               // drives index to 88
        case 1: v = small(random); break;                              // holds it near 0
        case 2: v = static_cast<int>(amplitude * std::sin(rate * static_cast<double>(i))); break;
        default: v = ((i / 7) % 2 == 0) ? 32767 : -32768; break;       // rails: clamps
      }
      frames[i] = static_cast<std::int16_t>(v);
    }
    std::int32_t start0 = std::uniform_int_distribution<int>(0, 88)(random);
    std::int32_t start1 = std::uniform_int_distribution<int>(0, 88)(random);
    std::int32_t index0 = start0;
    std::int32_t index1 = start1;
    Bytes block(72);
    EncodeBlock(128 * channels, block.data(), frames.data(), channels, index0, index1);

    const auto decoded = DecodeReferenceBlock(block.data(), channels, 64);
    for (std::int32_t c = 0; c < channels; ++c) {
      const auto& ch = decoded[static_cast<std::size_t>(c)];
      SCOPED_TRACE(testing::Message() << "trial " << trial << " channel " << c);
      EXPECT_EQ(ch.predictors[0], frames[static_cast<std::size_t>(c)]);
      EXPECT_EQ(ch.headerHigh, static_cast<std::uint32_t>(c == 0 ? start0 : start1));
      for (std::size_t t = 0; t < 64; ++t) {
        const std::int32_t x = frames[(t + 1) * static_cast<std::size_t>(channels) +
                                      static_cast<std::size_t>(c)];
        const std::int32_t d = x - ch.predictors[t];
        const std::int32_t step = StepTable[static_cast<std::size_t>(ch.indices[t])];
        const std::uint32_t expected = (d < 0 ? 8u : 0u) | BestMagnitude(d < 0 ? -d : d, step);
        ASSERT_EQ(ch.codes[t], expected) << "sample " << t + 1;
      }
      EXPECT_EQ(ch.endIndex, c == 0 ? index0 : index1);
    }
  }
}

}  // namespace

}  // namespace adpcm
