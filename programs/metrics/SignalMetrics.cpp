/*
 * Measures how far decoded interleaved 16-bit samples are from the original. MeasureChannels walks
 * each channel in segments of SegmentFrames, summing exact energies and the peak error, and
 * averages the clamped SNR of each non-silent segment. SnrDb turns an energy pair into decibels,
 * CombinedSnrDb sums energies across channels before converting, and DecibelsText formats any of
 * these figures.
 */
#include "metrics/SignalMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace adpcm::quality {

double SnrDb(std::uint64_t signalEnergy, std::uint64_t errorEnergy) {
  if (errorEnergy == 0) return std::numeric_limits<double>::infinity();
  if (signalEnergy == 0) return -std::numeric_limits<double>::infinity();
  // Example: signal 1000 and error 10 give 10 log10(100) = 20 dB.
  return 10.0 * std::log10(static_cast<double>(signalEnergy) / static_cast<double>(errorEnergy));
}

double SnrDb(const ChannelMetrics& channel) {
  return SnrDb(channel.signalEnergy, channel.errorEnergy);
}

// An empty span leaves both sums 0, which gives +infinity.
double CombinedSnrDb(std::span<const ChannelMetrics> channels) {
  std::uint64_t signal = 0;
  std::uint64_t error = 0;
  for (const ChannelMetrics& channel : channels) {
    signal += channel.signalEnergy;
    error += channel.errorEnergy;
  }
  return SnrDb(signal, error);
}

std::string DecibelsText(double db) {
  if (std::isinf(db)) return db > 0 ? "inf" : "-inf";
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", db);
  return text;
}

std::vector<ChannelMetrics> MeasureChannels(std::span<const std::int16_t> original,
                                            std::span<const std::int16_t> decoded,
                                            std::size_t channels, std::size_t frames) {
  std::vector<ChannelMetrics> result(channels);
  for (std::size_t channel = 0; channel < channels; ++channel) {
    ChannelMetrics& metrics = result[channel];
    double segmentSum = 0.0;
    for (std::size_t start = 0; start < frames; start += SegmentFrames) {
      // With 2500 frames the segments are 0..1024, 1024..2048 and 2048..2500.
      const std::size_t end = std::min(frames, start + SegmentFrames);
      std::uint64_t segmentSignal = 0;
      std::uint64_t segmentError = 0;
      for (std::size_t frame = start; frame < end; ++frame) {
        const std::int64_t x = original[frame * channels + channel];
        const std::int64_t y = decoded[frame * channels + channel];
        const std::int64_t e = x - y;
        // In 64 bits x*x is at most 2^30 and e*e below 2^32, so neither product overflows.
        segmentSignal += static_cast<std::uint64_t>(x * x);
        segmentError += static_cast<std::uint64_t>(e * e);
        metrics.peakError = std::max(metrics.peakError, static_cast<std::int32_t>(std::llabs(e)));
      }
      // Added before the silence test, so whole-signal energies include silent segments.
      metrics.signalEnergy += segmentSignal;
      metrics.errorEnergy += segmentError;
      if (segmentSignal == 0) continue;
      // An exact segment's +infinity becomes 80.
      segmentSum += std::clamp(SnrDb(segmentSignal, segmentError), SegmentFloorDb, SegmentCeilingDb);
      ++metrics.segmentsCounted;
    }
    if (metrics.segmentsCounted != 0) {
      metrics.segmentalSnrDb = segmentSum / static_cast<double>(metrics.segmentsCounted);
    }
  }
  return result;
}

}  // namespace adpcm::quality
