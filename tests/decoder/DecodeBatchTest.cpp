// The batch decoder against the serial one: every path, byte for byte, on corpora of random and
// encoded blocks, every block count up to 130 (every lane tail of both vector widths, with and
// without whole interleaved groups) and misaligned areas. Worked examples pin the arithmetic
// independently of both decoders.
// Stereo blocks, by DecodeStereoBlocks and by the generic channel-by-channel route, against the
// reference decoder, which reads the stereo layout on its own: the same counts, misalignments and
// guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "block_decoder/DecodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TestBlocks.h"

namespace adpcm {

namespace {

constexpr std::size_t BlockSamples = BatchSamplesPerBlock;
constexpr std::size_t MaxTailCount = 130;
constexpr std::size_t GuardSamples = 40;  // more than one 16-byte store either side
constexpr std::int16_t GuardValue = 0x5A5A;
constexpr std::size_t MaxMisalignment = 3;

// Runs DecodeBlocks with the blocks copied to inOffset bytes and the output inOffset samples into
// guarded buffers, checks the guards, returns the samples.
std::vector<std::int16_t> DecodeAt(KernelPath path, const std::uint8_t* blocks,
                                   std::size_t blockCount, std::size_t inOffset,
                                   std::size_t outOffset) {
  // The input ends exactly at the end of its vector, so a sanitizer build catches an over-read.
  std::vector<std::uint8_t> in(inOffset + blockCount * MonoBlockSize);
  std::copy_n(blocks, blockCount * MonoBlockSize, in.begin() + static_cast<std::ptrdiff_t>(inOffset));
  const std::size_t sampleCount = blockCount * BlockSamples;
  std::vector<std::int16_t> out(GuardSamples + outOffset + sampleCount + GuardSamples, GuardValue);
  std::int16_t* const first = out.data() + GuardSamples + outOffset;
  DecodeBlocks(path, in.data() + inOffset, blockCount, first);
  for (std::int16_t* p = out.data(); p < first; ++p) EXPECT_EQ(*p, GuardValue) << "before output";
  for (std::int16_t* p = first + sampleCount; p < out.data() + out.size(); ++p) {
    EXPECT_EQ(*p, GuardValue) << "after output";
  }
  return {first, first + sampleCount};
}

class DecodeBatchPath : public ::testing::TestWithParam<KernelPath> {
 protected:
  void SetUp() override {
    if (!KernelPathSupported(GetParam())) {
      GTEST_SKIP() << "this processor lacks the " << KernelPathName(GetParam()) << " path";
    }
  }
};

// Every count from 0 to 130 and every start within the corpus that keeps the blocks in it: the
// same block lands in every lane and every tail position over the run.
void ExpectAllCountsMatch(KernelPath path, const std::vector<std::uint8_t>& corpus) {
  const std::size_t corpusBlocks = corpus.size() / MonoBlockSize;
  for (std::size_t count = 0; count <= MaxTailCount; ++count) {
    const std::size_t start = (count * 7) % (corpusBlocks - count + 1);
    const std::uint8_t* blocks = corpus.data() + start * MonoBlockSize;
    const std::size_t misalign = count % (MaxMisalignment + 1);
    ASSERT_EQ(DecodeAt(path, blocks, count, misalign, MaxMisalignment - misalign),
              ReferenceDecode(blocks, count))
        << "count " << count << ", first block " << start;
  }
}

TEST_P(DecodeBatchPath, RandomBlocksEveryCount) {
  ExpectAllCountsMatch(GetParam(), RandomBlocks(2 * MaxTailCount, 0x1234U));
}

struct SignalCase {
  Signal signal;
  const char* name;
};

constexpr SignalCase SignalCases[] = {
    {Signal::Silence, "silence"}, {Signal::Sweep, "sweep"},
    {Signal::Noise, "noise"},     {Signal::Square, "square"}};

TEST_P(DecodeBatchPath, EncodedSignalsEveryCount) {
  for (const SignalCase& c : SignalCases) {
    SCOPED_TRACE(c.name);
    ExpectAllCountsMatch(GetParam(), EncodedBlocks(c.signal, 2 * MaxTailCount, 0x77U));
  }
}

// The square and noise corpora must reach both clamps, or they would not test them.
TEST(DecodeBatchCorpus, SaturatingSignalsReachBothLimits) {
  for (const Signal signal : {Signal::Square, Signal::Noise}) {
    const std::vector<std::uint8_t> blocks = EncodedBlocks(signal, MaxTailCount, 0x77U);
    const std::vector<std::int16_t> samples = ReferenceDecode(blocks.data(), MaxTailCount);
    EXPECT_NE(std::count(samples.begin(), samples.end(), std::int16_t{32767}), 0);
    EXPECT_NE(std::count(samples.begin(), samples.end(), std::int16_t{-32768}), 0);
  }
}

TEST_P(DecodeBatchPath, LargeRandomBatchesAtEveryMisalignment) {
  constexpr std::size_t Count = 1000 + 13;  // whole interleaved groups, then a ragged tail
  const std::vector<std::uint8_t> blocks = RandomBlocks(Count, 0xBEEFU);
  const std::vector<std::int16_t> expected = ReferenceDecode(blocks.data(), Count);
  for (std::size_t inOffset = 0; inOffset <= MaxMisalignment; ++inOffset) {
    for (std::size_t outOffset = 0; outOffset <= MaxMisalignment; ++outOffset) {
      ASSERT_EQ(DecodeAt(GetParam(), blocks.data(), Count, inOffset, outOffset), expected)
          << "input offset " << inOffset << ", output offset " << outOffset;
    }
  }
}

// Blocks that differ only in a header index byte from 88 to 255 and in bits 24..31 decode alike.
TEST_P(DecodeBatchPath, HeaderIndexAbove88ActsAs88AndTopByteIsIgnored) {
  constexpr std::size_t IndexByte = 2;
  constexpr std::size_t TopByte = 3;
  constexpr unsigned FirstIndex = MaxStepIndex;
  constexpr unsigned IndexValues = 256 - FirstIndex;
  std::vector<std::uint8_t> blocks = RandomBlocks(IndexValues, 0x5EEDU);
  for (std::size_t b = 0; b < IndexValues; ++b) {
    // Same body and sample in every block, so only the header index byte and bits 24..31 differ.
    std::copy_n(blocks.begin(), MonoBlockSize, blocks.begin() + static_cast<std::ptrdiff_t>(b * MonoBlockSize));
    blocks[b * MonoBlockSize + IndexByte] = static_cast<std::uint8_t>(FirstIndex + b);
    blocks[b * MonoBlockSize + TopByte] = static_cast<std::uint8_t>(b * 37);
  }
  const std::vector<std::int16_t> samples = DecodeAt(GetParam(), blocks.data(), IndexValues, 0, 0);
  // The block with index 88 itself as the reference decodes it, so that a kernel clamping every
  // index to some other value cannot pass by agreeing with itself.
  const std::vector<std::int16_t> at88 = ReferenceDecode(blocks.data(), 1);
  ASSERT_TRUE(std::equal(at88.begin(), at88.end(), samples.begin()));
  for (std::size_t b = 1; b < IndexValues; ++b) {
    ASSERT_TRUE(std::equal(samples.begin(), samples.begin() + BlockSamples,
                           samples.begin() + static_cast<std::ptrdiff_t>(b * BlockSamples)))
        << "index byte " << FirstIndex + b;
  }
}

// Worked by hand from the step and index tables. A block is a header (sample, step index) and
// one nibble repeated through every data word, except where a case names its first data word.
struct WorkedCase {
  const char* name;
  std::uint32_t header;
  std::uint32_t firstWord;
  std::uint32_t otherWords;
  std::vector<std::int16_t> expectedStart;  // the first samples; the rest repeat the last one
};

const std::vector<WorkedCase> WorkedCases = {
    // Nibble 7 at step 7: 7 + 3 + 1 + 0 = 11, index 8. Then nibble 0 adds step >> 3 while the
    // index falls: steps 16, 14, 13, 12, 11, 10, 9, 8 give 2 then 1 seven times, and step 7
    // gives 0 for ever.
    {"rise then settle", 0x000003E8U, 0x00000007U, 0U,
     {1000, 1011, 1013, 1014, 1015, 1016, 1017, 1018, 1019, 1020}},
    // 32000 + 61436 clamps to 32767, and the index stays at 88.
    {"clamps high", 0x00587D00U, 0x77777777U, 0x77777777U, {32000, 32767}},
    // -32000 - 61436 clamps to -32768.
    {"clamps low", 0x00588300U, 0xFFFFFFFFU, 0xFFFFFFFFU, {-32000, -32768}},
    // A header sample of 0x8000 is -32768; with nibble 0 at step 7 nothing moves. Read as
    // +32768 it would clamp to 32767 on the first nibble.
    {"header sample sign", 0x00008000U, 0U, 0U, {-32768}},
    // Nibble 8 at step 7 is minus zero: no move, and the index stays at 0.
    {"minus zero", 0x0000FFFBU, 0x88888888U, 0x88888888U, {-5}},
    // Index byte 0xFF counts as 88, top byte ignored: nibble 0 adds 32767 >> 3 = 4095, then
    // 29794 >> 3 = 3724 at index 87, then 27086 >> 3 = 3385 at index 86.
    {"index clamp", 0xABFF0000U, 0U, 0x77777777U, {0, 4095, 7819, 11204}},
};

std::vector<std::uint8_t> MakeBlock(const WorkedCase& c) {
  std::vector<std::uint8_t> block(MonoBlockSize);
  StoreU32LE(block.data(), c.header);
  StoreU32LE(block.data() + HeaderWordBytes, c.firstWord);
  for (std::size_t at = HeaderWordBytes + DataWordBytes; at < MonoBlockSize; at += DataWordBytes) {
    StoreU32LE(block.data() + at, c.otherWords);
  }
  return block;
}

TEST_P(DecodeBatchPath, WorkedExamples) {
  for (const WorkedCase& c : WorkedCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> block = MakeBlock(c);
    // The "index clamp" case changes nibble after its first word, so only its start is pinned.
    const bool repeats = c.firstWord == c.otherWords || c.otherWords == 0;
    std::vector<std::int16_t> expected = c.expectedStart;
    if (repeats) expected.resize(BlockSamples, c.expectedStart.back());
    // Copies in several lanes, with other blocks around, so lane position cannot matter.
    constexpr std::size_t Copies = 37;
    std::vector<std::uint8_t> blocks = RandomBlocks(Copies, 0xC0FFEEU);
    for (std::size_t b = 0; b < Copies; b += 3) {
      std::copy(block.begin(), block.end(), blocks.begin() + static_cast<std::ptrdiff_t>(b * MonoBlockSize));
    }
    const std::vector<std::int16_t> samples = DecodeAt(GetParam(), blocks.data(), Copies, 1, 1);
    for (std::size_t b = 0; b < Copies; b += 3) {
      const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(b * BlockSamples);
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), begin)) << "block " << b;
    }
  }
}

// Stereo: each block's two channels by the reference decoder (the header sample and the first 63
// codes of each), interleaved left, right.
std::vector<std::int16_t> ReferenceStereoFrames(const std::uint8_t* blocks, std::size_t blockCount) {
  std::vector<std::int16_t> frames;
  for (std::size_t b = 0; b < blockCount; ++b) {
    const std::vector<ReferenceChannel> channels =
        DecodeReferenceBlock(blocks + b * StereoBlockSize, 2, BatchNibblesPerBlock);
    for (std::size_t t = 0; t < BlockSamples; ++t) {
      frames.push_back(static_cast<std::int16_t>(channels[0].predictors[t]));
      frames.push_back(static_cast<std::int16_t>(channels[1].predictors[t]));
    }
  }
  return frames;
}

using StereoEntry = void (*)(KernelPath, const std::uint8_t*, std::size_t, std::int16_t*);

struct StereoRoute {
  StereoEntry entry;
  const char* name;
};

constexpr StereoRoute StereoRoutes[] = {{DecodeStereoBlocks, "DecodeStereoBlocks"},
                                        {DecodeStereoBlocksByChannel, "DecodeStereoBlocksByChannel"}};

// DecodeAt for stereo blocks: the frames inOffset bytes and outOffset samples into guarded buffers.
std::vector<std::int16_t> DecodeStereoAt(StereoEntry entry, KernelPath path,
                                         const std::uint8_t* blocks, std::size_t blockCount,
                                         std::size_t inOffset, std::size_t outOffset) {
  std::vector<std::uint8_t> in(inOffset + blockCount * StereoBlockSize);
  std::copy_n(blocks, blockCount * StereoBlockSize, in.begin() + static_cast<std::ptrdiff_t>(inOffset));
  const std::size_t sampleCount = blockCount * 2 * BlockSamples;
  std::vector<std::int16_t> out(GuardSamples + outOffset + sampleCount + GuardSamples, GuardValue);
  std::int16_t* const first = out.data() + GuardSamples + outOffset;
  entry(path, in.data() + inOffset, blockCount, first);
  for (std::int16_t* p = out.data(); p < first; ++p) EXPECT_EQ(*p, GuardValue) << "before output";
  for (std::int16_t* p = first + sampleCount; p < out.data() + out.size(); ++p) {
    EXPECT_EQ(*p, GuardValue) << "after output";
  }
  return {first, first + sampleCount};
}

void ExpectAllStereoCountsMatch(KernelPath path, const std::vector<std::uint8_t>& corpus) {
  const std::size_t corpusBlocks = corpus.size() / StereoBlockSize;
  for (const StereoRoute& route : StereoRoutes) {
    SCOPED_TRACE(route.name);
    for (std::size_t count = 0; count <= MaxTailCount; ++count) {
      const std::size_t start = (count * 7) % (corpusBlocks - count + 1);
      const std::uint8_t* blocks = corpus.data() + start * StereoBlockSize;
      const std::size_t misalign = count % (MaxMisalignment + 1);
      ASSERT_EQ(
          DecodeStereoAt(route.entry, path, blocks, count, misalign, MaxMisalignment - misalign),
          ReferenceStereoFrames(blocks, count))
          << "count " << count << ", first block " << start;
    }
  }
}

// Random bytes: header indices above 88 and bits 24..31 set, in either channel.
TEST_P(DecodeBatchPath, StereoRandomBlocksEveryCount) {
  ExpectAllStereoCountsMatch(GetParam(), RandomBlocks(2 * 2 * MaxTailCount, 0x5157U));
}

// Encoded mono blocks read as stereo ones: encoder-like headers and codes, saturating ones in the
// square corpus, the two channels of a block from different stretches of the signal.
TEST_P(DecodeBatchPath, StereoEncodedBytesEveryCount) {
  for (const SignalCase& c : SignalCases) {
    SCOPED_TRACE(c.name);
    ExpectAllStereoCountsMatch(GetParam(), EncodedBlocks(c.signal, 2 * 2 * MaxTailCount, 0x78U));
  }
}

TEST_P(DecodeBatchPath, StereoLargeRandomBatchesAtEveryMisalignment) {
  constexpr std::size_t Count = 1000 + 13;
  const std::vector<std::uint8_t> blocks = RandomBlocks(2 * Count, 0xFACEU);
  const std::vector<std::int16_t> expected = ReferenceStereoFrames(blocks.data(), Count);
  for (std::size_t inOffset = 0; inOffset <= MaxMisalignment; ++inOffset) {
    for (std::size_t outOffset = 0; outOffset <= MaxMisalignment; ++outOffset) {
      ASSERT_EQ(DecodeStereoAt(DecodeStereoBlocks, GetParam(), blocks.data(), Count, inOffset, outOffset),
                expected)
          << "input offset " << inOffset << ", output offset " << outOffset;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllPaths, DecodeBatchPath, ::testing::ValuesIn(AllKernelPaths),
                         [](const ::testing::TestParamInfo<KernelPath>& pathInfo) {
                           return std::string(KernelPathName(pathInfo.param));
                         });

// The default overload takes the widest path; it must agree with the forced scalar one.
TEST(DecodeBatchDefault, BestPathMatchesScalar) {
  constexpr std::size_t Count = 77;
  const std::vector<std::uint8_t> blocks = EncodedBlocks(Signal::Sweep, Count, 3U);
  std::vector<std::int16_t> best(Count * BlockSamples);
  std::vector<std::int16_t> scalar(Count * BlockSamples);
  DecodeBlocks(blocks.data(), Count, best.data());
  DecodeBlocks(KernelPath::Scalar, blocks.data(), Count, scalar.data());
  EXPECT_EQ(best, scalar);
}

}  // namespace

}  // namespace adpcm
