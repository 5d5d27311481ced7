// How far a coded signal is from its original, per channel, with the definitions of the quality
// measurements in bench/quality (adpcm-block-measure), so that the two print the same figures:
// the SNR over the whole signal, the segmental SNR (the mean of per-segment SNRs over segments of
// 1024 frames, each held to -10..80 dB, segments whose original is silent passed over) and the
// peak absolute error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace adpcm::cli {

inline constexpr std::size_t SegmentFrames = 1024;
inline constexpr double SegmentFloorDb = -10.0;
inline constexpr double SegmentCeilingDb = 80.0;

struct ChannelMetrics {
  // Exact sums: a squared error is below 2^32, so fewer than 2^31 frames cannot pass 2^63.
  std::uint64_t signalEnergy = 0;
  std::uint64_t errorEnergy = 0;
  std::optional<double> segmentalSnrDb;  // nothing when every segment of the original is silent
  std::int32_t peakError = 0;
};

// 10 log10(signal / error): +infinity for no error, -infinity for a silent signal with an error.
double SnrDb(std::uint64_t signalEnergy, std::uint64_t errorEnergy);
// Of all channels together: their energies summed.
double CombinedSnrDb(std::span<const ChannelMetrics> channels);

// Measures frames frames of channels interleaved channels.
std::vector<ChannelMetrics> MeasureChannels(std::span<const std::int16_t> original,
                                            std::span<const std::int16_t> coded,
                                            std::size_t channels, std::size_t frames);

}  // namespace adpcm::cli
