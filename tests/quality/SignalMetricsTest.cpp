// The quality figures on small signals whose answers are worked out by hand: the whole-signal SNR
// of a known error, channels kept apart in interleaved input, segments (a silent one passed over,
// a short last one counted, clamping at both ends) and silence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "metrics/SignalMetrics.h"

namespace adpcm::quality {
namespace {

constexpr double Tolerance = 1e-9;
constexpr double Infinity = std::numeric_limits<double>::infinity();

TEST(SignalMetrics, SnrOfAKnownErrorIsWorkedOutByHand) {
  // Signal energy 4 x 100^2 = 40000; errors 2, -6, 0, 0 give 4 + 36 = 40: a ratio of 1000, 30 dB.
  const std::vector<std::int16_t> original = {100, -100, 100, -100};
  const std::vector<std::int16_t> decoded = {98, -94, 100, -100};
  const auto metrics = MeasureChannels(original, decoded, 1, 4);
  ASSERT_EQ(metrics.size(), 1U);
  EXPECT_EQ(metrics[0].signalEnergy, 40000U);
  EXPECT_EQ(metrics[0].errorEnergy, 40U);
  EXPECT_NEAR(SnrDb(metrics[0]), 30.0, Tolerance);
  EXPECT_EQ(metrics[0].peakError, 6);
  // One segment, shorter than SegmentFrames: the segmental SNR is that segment's.
  ASSERT_TRUE(metrics[0].segmentalSnrDb.has_value());
  EXPECT_NEAR(*metrics[0].segmentalSnrDb, 30.0, Tolerance);
  EXPECT_EQ(metrics[0].segmentsCounted, 1U);
}

TEST(SignalMetrics, StereoChannelsAreMeasuredApartAndTogether) {
  // Left as in the mono case (30 dB); right exact, so infinite. Together: 80000 / 40 = 2000.
  const std::vector<std::int16_t> original = {100, 100, -100, -100, 100, 100, -100, -100};
  const std::vector<std::int16_t> decoded = {98, 100, -94, -100, 100, 100, -100, -100};
  const auto metrics = MeasureChannels(original, decoded, 2, 4);
  ASSERT_EQ(metrics.size(), 2U);
  EXPECT_NEAR(SnrDb(metrics[0]), 30.0, Tolerance);
  EXPECT_EQ(metrics[0].peakError, 6);
  EXPECT_EQ(SnrDb(metrics[1]), Infinity);
  EXPECT_EQ(metrics[1].peakError, 0);
  EXPECT_NEAR(*metrics[1].segmentalSnrDb, SegmentCeilingDb, Tolerance);
  EXPECT_NEAR(CombinedSnrDb(metrics), 10.0 * std::log10(2000.0), Tolerance);
}

TEST(SignalMetrics, SilentSegmentIsPassedOverAndShortLastSegmentCounts) {
  // Segment 1: 1000 against 999, a ratio of 10^6, 60 dB. Segment 2: a silent original decoded as
  // 3: passed over by the segmental SNR, counted by the whole one. Segment 3, 10 frames: 1000
  // decoded as 0, 0 dB. Segmental: (60 + 0) / 2.
  constexpr std::size_t Tail = 10;
  std::vector<std::int16_t> original(2 * SegmentFrames + Tail, 1000);
  std::vector<std::int16_t> decoded(original.size(), 999);
  std::fill_n(original.begin() + SegmentFrames, SegmentFrames, std::int16_t{0});
  std::fill_n(decoded.begin() + SegmentFrames, SegmentFrames, std::int16_t{3});
  std::fill_n(decoded.begin() + 2 * SegmentFrames, Tail, std::int16_t{0});
  const auto metrics = MeasureChannels(original, decoded, 1, original.size());
  EXPECT_EQ(metrics[0].segmentsCounted, 2U);
  EXPECT_NEAR(*metrics[0].segmentalSnrDb, 30.0, Tolerance);
  // Signal: 1034 frames of 10^6. Error: 1024 x 1 + 1024 x 9 + 10 x 10^6.
  EXPECT_EQ(metrics[0].signalEnergy, 1034000000U);
  EXPECT_EQ(metrics[0].errorEnergy, 10010240U);
  EXPECT_NEAR(SnrDb(metrics[0]), 10.0 * std::log10(1034000000.0 / 10010240.0), Tolerance);
  EXPECT_EQ(metrics[0].peakError, 1000);
}

TEST(SignalMetrics, SegmentSnrIsClampedAtBothEnds) {
  // Segment 1 exact: +inf, held to 80. Segment 2: 1 decoded as 1001, 10 log10(1 / 10^6) = -60,
  // held to -10. Mean (80 - 10) / 2 = 35.
  std::vector<std::int16_t> original(2 * SegmentFrames, 1);
  std::vector<std::int16_t> decoded = original;
  std::fill_n(decoded.begin() + SegmentFrames, SegmentFrames, std::int16_t{1001});
  const auto metrics = MeasureChannels(original, decoded, 1, original.size());
  EXPECT_EQ(metrics[0].segmentsCounted, 2U);
  EXPECT_NEAR(*metrics[0].segmentalSnrDb, 35.0, Tolerance);
  EXPECT_NEAR(SnrDb(metrics[0]), 10.0 * std::log10(2048.0 / (1024.0 * 1e6)), Tolerance);
}

TEST(SignalMetrics, SegmentsBreakEveryWholeSegmentFrames) {
  // One whole segment and one frame more: two segments. The first segment's last frame, 100
  // decoded as 90, makes its figure finite; the frame after it, exact, is a segment of its own at
  // +inf, held to 80. Were the segments cut elsewhere, the error would fall into the other one.
  std::vector<std::int16_t> original(SegmentFrames + 1, 100);
  std::vector<std::int16_t> decoded = original;
  decoded[SegmentFrames - 1] = 90;
  const auto metrics = MeasureChannels(original, decoded, 1, original.size());
  EXPECT_EQ(metrics[0].segmentsCounted, 2U);
  // First segment: 1024 x 10^4 against 100: 10 log10(102400).
  const double first = 10.0 * std::log10(102400.0);
  EXPECT_NEAR(*metrics[0].segmentalSnrDb, (first + SegmentCeilingDb) / 2, Tolerance);
}

TEST(SignalMetrics, SilenceHasNoSegmentalFigure) {
  const std::vector<std::int16_t> silence(3000, 0);
  const auto exact = MeasureChannels(silence, silence, 1, silence.size());
  EXPECT_EQ(SnrDb(exact[0]), Infinity);
  EXPECT_FALSE(exact[0].segmentalSnrDb.has_value());
  EXPECT_EQ(exact[0].segmentsCounted, 0U);
  EXPECT_EQ(exact[0].peakError, 0);

  std::vector<std::int16_t> noise(silence.size(), 0);
  noise[1500] = -7;
  const auto noisy = MeasureChannels(silence, noise, 1, silence.size());
  EXPECT_EQ(SnrDb(noisy[0]), -Infinity);
  EXPECT_FALSE(noisy[0].segmentalSnrDb.has_value());
  EXPECT_EQ(noisy[0].peakError, 7);
}

TEST(SignalMetrics, FullScaleErrorDoesNotOverflow) {
  const std::vector<std::int16_t> original = {32767, -32768};
  const std::vector<std::int16_t> decoded = {-32768, 32767};
  const auto metrics = MeasureChannels(original, decoded, 1, 2);
  EXPECT_EQ(metrics[0].peakError, 65535);
  EXPECT_EQ(metrics[0].errorEnergy, 2 * std::uint64_t{65535} * 65535);
  EXPECT_EQ(metrics[0].signalEnergy, std::uint64_t{32767} * 32767 + std::uint64_t{32768} * 32768);
}

TEST(SignalMetrics, OnlyTheFramesAskedForAreCompared) {
  // The decoded signal runs on past the original (a coder's last block); the frames beyond the
  // count, wrong as they are, do not count.
  const std::vector<std::int16_t> original = {100, 100, 5000};
  const std::vector<std::int16_t> decoded = {100, 100, -5000};
  const auto metrics = MeasureChannels(original, decoded, 1, 2);
  EXPECT_EQ(SnrDb(metrics[0]), Infinity);
  EXPECT_EQ(metrics[0].peakError, 0);
}

TEST(SignalMetrics, SnrOfEnergies) {
  struct Case {
    std::uint64_t signal, error;
    double db;
  };
  const Case cases[] = {
      {100, 1, 20.0}, {1, 100, -20.0}, {5, 5, 0.0}, {0, 0, Infinity}, {7, 0, Infinity},
      {0, 3, -Infinity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.signal << " / " << c.error);
    if (std::isinf(c.db)) {
      EXPECT_EQ(SnrDb(c.signal, c.error), c.db);
    } else {
      EXPECT_NEAR(SnrDb(c.signal, c.error), c.db, Tolerance);
    }
  }
}

}  // namespace
}  // namespace adpcm::quality
