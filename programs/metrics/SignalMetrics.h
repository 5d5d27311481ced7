// How far a decoded signal is from its original, per channel: the signal-to-noise ratio over the
// whole signal, the segmental SNR (the mean of per-segment SNRs, which weighs quiet passages as
// much as loud ones) and the peak absolute error. The calls work on interleaved 16-bit samples in
// memory and do no I/O: the command's compare and the quality measuring tool (bench/quality)
// both print these figures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace adpcm::quality {

// Frames per segment of the segmental SNR: 23 ms at 44100 Hz, short enough to follow the
// loudness of music and speech.
inline constexpr std::size_t SegmentFrames = 1024;
// A segment's SNR is held to this range before it is averaged, so one exact segment (infinite
// SNR) or one of near silence (a huge negative figure) cannot outweigh all the others.
inline constexpr double SegmentFloorDb = -10.0;
inline constexpr double SegmentCeilingDb = 80.0;

struct ChannelMetrics {
  // Sums over the frames compared, exact: a squared error is below 2^32, so fewer than 2^31
  // frames (any WAVE file of 16-bit samples) cannot carry the sums past 2^63.
  std::uint64_t signalEnergy = 0;
  std::uint64_t errorEnergy = 0;
  // Mean of the clamped per-segment SNRs; empty when every segment of the original is silent.
  std::optional<double> segmentalSnrDb;
  std::size_t segmentsCounted = 0;
  std::int32_t peakError = 0;  // largest |original - decoded|, 0..65535
};

// 10 log10(signal / error): +infinity when error is 0 (equal signals, silence included),
// -infinity when the signal is 0 and the error is not.
double SnrDb(std::uint64_t signalEnergy, std::uint64_t errorEnergy);

// The whole-signal SNR of a channel, or of several channels taken together (their energies
// summed).
double SnrDb(const ChannelMetrics& channel);
double CombinedSnrDb(std::span<const ChannelMetrics> channels);

// A figure in dB as the tools print it: three decimals, "inf" or "-inf".
std::string DecibelsText(double db);

// Measures `frames` frames of `channels` interleaved channels; both arrays hold at least
// frames * channels samples. Segments run from frame 0 in steps of SegmentFrames; a last shorter
// segment counts as a segment of its own, since its frames were coded like any other. A segment
// whose original has no energy is passed over: its SNR says nothing of the coder.
std::vector<ChannelMetrics> MeasureChannels(std::span<const std::int16_t> original,
                                            std::span<const std::int16_t> decoded,
                                            std::size_t channels, std::size_t frames);

}  // namespace adpcm::quality
