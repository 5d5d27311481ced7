// Every kernel path must write exactly the bytes of EncodeBlock called once per piece, and end
// on the same step indices, on every kind of input and every way of cutting it into batches.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "tests/support/TestSignals.h"

namespace adpcm {

namespace {

using test_signals::EncodeReference;
using test_signals::Kind;
using test_signals::MakeChannel;
using test_signals::Random;

constexpr std::size_t Frames = FramesPerPiece;

std::vector<std::int16_t> Signal(Kind kind, std::size_t blocks, std::int32_t channels,
                                 std::uint32_t seed) {
  auto left = MakeChannel(kind, blocks, seed);
  if (channels == 1) return left;
  return test_signals::Interleave(left, MakeChannel(kind, blocks, seed + 7));
}

// The first block that differs, or blockCount when all agree; a block number says more than a
// dump of two large arrays.
std::size_t FirstDifferentBlock(const std::vector<std::uint8_t>& a,
                                const std::vector<std::uint8_t>& b, std::int32_t channels) {
  const auto size = static_cast<std::size_t>(BlockSizeFor(channels));
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] != b[i]) return i / size;
  }
  return a.size() == b.size() ? a.size() / size : std::min(a.size(), b.size()) / size;
}

class EncodeBatchTest : public testing::TestWithParam<std::tuple<KernelPath, std::int32_t>> {
 protected:
  void SetUp() override {
    if (!KernelPathSupported(Path())) {
      GTEST_SKIP() << "this processor cannot run the " << KernelPathName(Path()) << " path";
    }
  }
  KernelPath Path() const { return std::get<0>(GetParam()); }
  std::int32_t Channels() const { return std::get<1>(GetParam()); }
  std::size_t BlockSize() const { return static_cast<std::size_t>(BlockSizeFor(Channels())); }
  std::size_t PieceSamples() const { return Frames * static_cast<std::size_t>(Channels()); }

  // Codes pcm in batches of the given sizes (the last one repeated to the end) with one state,
  // and checks bytes and final indices against the reference from the same start.
  SpeculationStats ExpectExact(const std::vector<std::int16_t>& pcm, std::int32_t index0,
                               std::int32_t index1, const std::vector<std::size_t>& batches) {
    const std::size_t blockCount = pcm.size() / PieceSamples();
    const auto ref = EncodeReference(pcm.data(), blockCount, Channels(), index0, index1);
    std::vector<std::uint8_t> out(blockCount * BlockSize(), 0xEE);
    EncoderBatchState state;
    state.stepIndex0 = index0;
    state.stepIndex1 = index1;
    std::size_t done = 0;
    for (std::size_t i = 0; done < blockCount; ++i) {
      const std::size_t n = std::min(batches[std::min(i, batches.size() - 1)], blockCount - done);
      EncodeBlocks(Path(), pcm.data() + done * PieceSamples(), n, Channels(),
                   out.data() + done * BlockSize(), state);
      done += n;
    }
    EXPECT_EQ(FirstDifferentBlock(out, ref.blocks, Channels()), blockCount);
    EXPECT_EQ(state.stepIndex0, ref.stepIndex0);
    if (Channels() == 2) {
      EXPECT_EQ(state.stepIndex1, ref.stepIndex1);
    }
    EXPECT_EQ(state.stats.blocks, blockCount);
    EXPECT_EQ(state.stats.speculatedBlocks + state.stats.serialBlocks, blockCount);
    EXPECT_LE(state.stats.fixedUpBlocks, state.stats.speculatedBlocks);
    return state.stats;
  }
};

TEST_P(EncodeBatchTest, EveryKindOfSignalInOneCall) {
  const struct {
    Kind kind;
    const char* name;
  } cases[] = {{Kind::Sweep, "sweep"},         {Kind::WhiteNoise, "white noise"},
               {Kind::FullScaleSquare, "square"}, {Kind::Silence, "silence"},
               {Kind::RandomInt16, "random"},  {Kind::Clipped, "clipped"},
               {Kind::Mixed, "mixed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Longer than one internal chunk, so a chunk boundary is crossed too.
    ExpectExact(Signal(c.kind, 5000, Channels(), 11), 0, 0, {5000});
  }
}

TEST_P(EncodeBatchTest, TinyAndOddBatchLengths) {
  Random random(3);
  for (std::size_t blocks = 0; blocks <= 130; ++blocks) {
    SCOPED_TRACE(testing::Message() << blocks << " blocks");
    const auto index0 = static_cast<std::int32_t>(random.Below(StepCount));
    const auto index1 = static_cast<std::int32_t>(random.Below(StepCount));
    const Kind kind = blocks % 2 == 0 ? Kind::RandomInt16 : Kind::Mixed;
    ExpectExact(Signal(kind, blocks, Channels(), static_cast<std::uint32_t>(blocks)), index0,
                index1, {std::max<std::size_t>(blocks, 1)});
  }
}

TEST_P(EncodeBatchTest, BatchLengthsAroundSegmentAndChunkEdges) {
  const std::size_t lengths[] = {131, 255, 256, 257, 511, 512, 513, 1000, 2049,
                                 4095, 4096, 4097, 8191, 8193};
  for (const std::size_t blocks : lengths) {
    SCOPED_TRACE(testing::Message() << blocks << " blocks");
    ExpectExact(Signal(Kind::Mixed, blocks, Channels(), static_cast<std::uint32_t>(blocks)), 40, 7,
                {blocks});
  }
}

TEST_P(EncodeBatchTest, ConsecutiveBatchesCarryTheState) {
  const auto pcm = Signal(Kind::Mixed, 20000, Channels(), 5);
  ExpectExact(pcm, 0, 0, {1, 4096, 17, 333, 4097, 8192, 3});
  ExpectExact(pcm, 0, 0, {4096});
  ExpectExact(pcm, 0, 0, {64, 65, 129});
}

TEST_P(EncodeBatchTest, RandomStartingIndices) {
  Random random(99);
  for (int trial = 0; trial < 24; ++trial) {
    const auto index0 = static_cast<std::int32_t>(random.Below(StepCount));
    const auto index1 = static_cast<std::int32_t>(random.Below(StepCount));
    const std::size_t blocks = 200 + random.Below(1800);
    SCOPED_TRACE(testing::Message() << "start " << index0 << "/" << index1 << ", " << blocks
                                    << " blocks");
    const Kind kind = trial % 3 == 0 ? Kind::Sweep : trial % 3 == 1 ? Kind::Mixed : Kind::Clipped;
    ExpectExact(Signal(kind, blocks, Channels(), static_cast<std::uint32_t>(trial)), index0, index1,
                {blocks});
  }
}

TEST_P(EncodeBatchTest, NonConvergingInputIsExactAndFallsBackToSerial) {
  // Long enough for a fall-back run and a retry of the speculation after it.
  const auto pcm = test_signals::MakeNonConverging(60000, Channels());
  const SpeculationStats stats = ExpectExact(pcm, 0, 0, {4096});
  EXPECT_GT(stats.serialBlocks, 0u);
  // The retry speculated again, and every speculation ran its fix-up out of budget: most blocks
  // went to the serial encoder.
  EXPECT_GE(stats.speculativePasses, 2u);
  EXPECT_GT(stats.fixedUpBlocks, 0u);
  EXPECT_GT(stats.serialBlocks * 2, stats.blocks);
}

TEST_P(EncodeBatchTest, RealisticSignalNeedsFixUpOnUnderOnePercent) {
  constexpr std::size_t TenSeconds = SampleRate * 10 / Frames;
  const auto pcm = Signal(Kind::Mixed, TenSeconds, Channels(), 21);
  // In batches of 4096 blocks the fix-up stays under 1 %.
  const SpeculationStats stats = ExpectExact(pcm, 0, 0, {4096});
  EXPECT_EQ(stats.serialBlocks, 0u);
  EXPECT_LT(stats.fixedUpBlocks * 100, stats.blocks)
      << stats.fixedUpBlocks << " of " << stats.blocks << " blocks fixed up";
  // Smaller batches have shorter segments and more guesses, but must not make real audio look
  // like input that defeats speculation (a fix-up budget that did not grow with the lanes once
  // sent it to the serial encoder).
  for (const std::size_t batch : {std::size_t{1024}, std::size_t{2048}}) {
    EXPECT_EQ(ExpectExact(pcm, 0, 0, {batch}).serialBlocks, 0u) << "batches of " << batch;
  }
}

TEST_P(EncodeBatchTest, IndexFormCarriesIndicesAndAddsStats) {
  const auto pcm = Signal(Kind::Sweep, 300, Channels(), 2);
  const auto ref = EncodeReference(pcm.data(), 300, Channels(), 12, 60);
  std::vector<std::uint8_t> out(300 * BlockSize());
  std::int32_t index0 = 12;
  std::int32_t index1 = 60;
  SpeculationStats stats;
  stats.blocks = 5;  // added to, not overwritten
  EncodeBlocks(Path(), pcm.data(), 100, Channels(), out.data(), index0, index1, &stats);
  EncodeBlocks(Path(), pcm.data() + 100 * PieceSamples(), 200, Channels(),
               out.data() + 100 * BlockSize(), index0, index1, &stats);
  EXPECT_EQ(FirstDifferentBlock(out, ref.blocks, Channels()), 300u);
  EXPECT_EQ(index0, ref.stepIndex0);
  // In mono the second index is neither read nor written.
  EXPECT_EQ(index1, Channels() == 2 ? ref.stepIndex1 : 60);
  EXPECT_EQ(stats.blocks, 305u);
}

TEST_P(EncodeBatchTest, ZeroBlocksWritesNothing) {
  std::uint8_t sentinel = 0x5A;
  EncoderBatchState state;
  state.stepIndex0 = 33;
  EncodeBlocks(Path(), nullptr, 0, Channels(), &sentinel, state);
  EXPECT_EQ(sentinel, 0x5A);
  EXPECT_EQ(state.stepIndex0, 33);
  EXPECT_EQ(state.stats.blocks, 0u);
}

// A batch coded from guessed indices and settled once the true ones are known must be exactly
// the batch coded from the true indices, whatever the guess, the signal or the batch length.
class GuessedBatchTest : public EncodeBatchTest {
 protected:
  struct Settled {
    std::size_t recoded = 0;
    bool guessedRight = false;
  };

  // pcm holds EnteringGuessBlocks pieces and then the batch. Guesses from those pieces, codes
  // the batch from the guess as the drivers do, settles it from trueIndex0/1 and checks bytes and
  // end indices against the reference coded from the true indices.
  Settled ExpectSettlesExactly(const std::vector<std::int16_t>& pcm, std::int32_t trueIndex0,
                               std::int32_t trueIndex1) {
    const std::size_t blockCount = pcm.size() / PieceSamples() - EnteringGuessBlocks;
    const std::int16_t* const batch = pcm.data() + EnteringGuessBlocks * PieceSamples();
    const auto ref = EncodeReference(batch, blockCount, Channels(), trueIndex0, trueIndex1);

    EncoderBatchState state;
    GuessEnteringIndices(pcm.data(), Channels(), state.stepIndex0, state.stepIndex1);
    const bool guessedRight =
        state.stepIndex0 == trueIndex0 && (Channels() == 1 || state.stepIndex1 == trueIndex1);
    std::vector<std::uint8_t> out(blockCount * BlockSize(), 0xEE);
    EncodeBlocks(Path(), batch, blockCount, Channels(), out.data(), state);
    const std::size_t recoded = SettleBatch(batch, blockCount, Channels(), out.data(), trueIndex0,
                                            trueIndex1, state.stepIndex0, state.stepIndex1);

    EXPECT_EQ(FirstDifferentBlock(out, ref.blocks, Channels()), blockCount);
    EXPECT_EQ(state.stepIndex0, ref.stepIndex0);
    if (Channels() == 2) {
      EXPECT_EQ(state.stepIndex1, ref.stepIndex1);
    }
    EXPECT_LE(recoded, blockCount);
    if (guessedRight) {
      EXPECT_EQ(recoded, 0u);
    }
    return {recoded, guessedRight};
  }
};

TEST_P(GuessedBatchTest, EveryKindOfSignalFromEveryKindOfTrueIndex) {
  const Kind kinds[] = {Kind::Sweep,   Kind::WhiteNoise, Kind::FullScaleSquare, Kind::Silence,
                        Kind::RandomInt16, Kind::Clipped, Kind::Mixed};
  // The true index as a file would bring it (coded from 0 up to the batch), low, high and odd.
  for (const Kind kind : kinds) {
    const auto pcm = Signal(kind, EnteringGuessBlocks + 700, Channels(), 31);
    const auto upToBatch = EncodeReference(pcm.data(), EnteringGuessBlocks, Channels(), 0, 0);
    const std::int32_t trueIndices[][2] = {
        {upToBatch.stepIndex0, upToBatch.stepIndex1}, {0, 0}, {MaxStepIndex, MaxStepIndex},
        {MaxStepIndex, 0}, {44, 17}};
    for (const auto& [index0, index1] : trueIndices) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", true index "
                                      << index0 << "/" << index1);
      ExpectSettlesExactly(pcm, index0, index1);
    }
  }
}

TEST_P(GuessedBatchTest, RandomSignalsLengthsAndTrueIndices) {
  Random random(2024);
  for (int trial = 0; trial < 40; ++trial) {
    // 0 and 1 block batches, the lanes' edges and the drivers' batch size among them.
    const std::size_t lengths[] = {0, 1, 2, 63, 2048};
    const std::size_t blocks = trial < 5 ? lengths[trial] : 1 + random.Below(3000);
    const auto index0 = static_cast<std::int32_t>(random.Below(StepCount));
    const auto index1 = static_cast<std::int32_t>(random.Below(StepCount));
    SCOPED_TRACE(testing::Message() << blocks << " blocks from " << index0 << "/" << index1);
    const Kind kind = trial % 2 == 0 ? Kind::Mixed : Kind::RandomInt16;
    ExpectSettlesExactly(Signal(kind, EnteringGuessBlocks + blocks, Channels(),
                                static_cast<std::uint32_t>(trial)),
                         index0, index1);
  }
}

// Real audio: the guess from three pieces is usually right, and a wrong one is settled within a
// few blocks.
// The longest sweep of the suite. Under an emulator (the arm64 build's tests run under qemu, its
// test preset sets SUITE_SHORT_SWEEPS) it settles ten batches instead of forty, every check as in
// the full run.
TEST_P(GuessedBatchTest, RealisticSignalSettlesWithinAFewBlocks) {
  constexpr std::size_t Batch = 2048;
  const std::size_t batches = std::getenv("SUITE_SHORT_SWEEPS") != nullptr ? 10 : 40;
  const auto pcm = Signal(Kind::Mixed, batches * Batch, Channels(), 8);
  const auto whole = EncodeReference(pcm.data(), pcm.size() / PieceSamples(), Channels(), 0, 0);
  std::size_t recodedTotal = 0;
  for (std::size_t first = Batch; first < batches * Batch; first += Batch) {
    SCOPED_TRACE(testing::Message() << "batch at block " << first);
    const auto* const header = whole.blocks.data() + first * BlockSize();
    // The true entering indices stand in the header of the batch's first reference block.
    const std::int32_t index0 = header[2];
    const std::int32_t index1 = Channels() == 2 ? header[HeaderWordBytes + 2] : 0;
    const std::vector<std::int16_t> slice(
        pcm.begin() + static_cast<std::ptrdiff_t>((first - EnteringGuessBlocks) * PieceSamples()),
        pcm.begin() + static_cast<std::ptrdiff_t>((first + Batch) * PieceSamples()));
    recodedTotal += ExpectSettlesExactly(slice, index0, index1).recoded;
  }
  EXPECT_LT(recodedTotal * 100, (batches - 1) * Batch) << recodedTotal << " blocks recoded";
}

// On input where runs from different indices never meet, settling recodes the whole batch, and
// the result is still exact: the drivers then stop guessing for a while.
TEST_P(GuessedBatchTest, NonConvergingInputRecodesTheWholeBatch) {
  // The batch starts at block 100 of the file: the file's index has long been on the cycle that
  // a run started from the guess's fixed index never reaches.
  constexpr std::size_t Start = 100;
  const auto pcm = test_signals::MakeNonConverging(Start + 600, Channels());
  const auto upToBatch = EncodeReference(pcm.data(), Start, Channels(), 0, 0);
  const std::vector<std::int16_t> slice(
      pcm.begin() + static_cast<std::ptrdiff_t>((Start - EnteringGuessBlocks) * PieceSamples()),
      pcm.end());
  const Settled settled = ExpectSettlesExactly(slice, upToBatch.stepIndex0, upToBatch.stepIndex1);
  ASSERT_FALSE(settled.guessedRight) << "the input no longer defeats the guess";
  EXPECT_EQ(settled.recoded, 600u);
}

std::string ParamName(const testing::TestParamInfo<std::tuple<KernelPath, std::int32_t>>& info) {
  return std::string(KernelPathName(std::get<0>(info.param))) +
         (std::get<1>(info.param) == 1 ? "Mono" : "Stereo");
}

INSTANTIATE_TEST_SUITE_P(AllPaths, EncodeBatchTest,
                         testing::Combine(testing::ValuesIn(AllKernelPaths), testing::Values(1, 2)),
                         ParamName);

INSTANTIATE_TEST_SUITE_P(AllPaths, GuessedBatchTest,
                         testing::Combine(testing::ValuesIn(AllKernelPaths), testing::Values(1, 2)),
                         ParamName);

}  // namespace

}  // namespace adpcm
