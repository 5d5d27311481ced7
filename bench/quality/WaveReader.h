// Reads the samples of a 16-bit PCM WAVE file of one or two channels and any rate, for measuring:
// a small chunk walk that takes more than the library's encoder does (any rate, the extensible
// format, a "data" chunk cut short), since the files measured come from several peers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace adpcm::quality {

struct WaveSamples {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::vector<std::int16_t> samples;  // interleaved, whole frames only
  std::size_t Frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

// Reads path into wave. On failure returns false and says why in error ("no RIFF WAVE header",
// "not 16-bit PCM", ...); wave is then unspecified.
bool ReadWave(const std::filesystem::path& path, WaveSamples& wave, std::string& error);

}  // namespace adpcm::quality
