// What the encoders must make of a file, predicted from its bytes alone: the RIFF header test,
// the chunk walk and the format test, and then the exact block file. Written from the rules of
// the format, sharing no code with the drivers or the block encoder, so that a fault there cannot
// be repeated here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace adpcm {

enum class WalkVerdict { Accepted, NotWave, BadWaveFormat };

struct WalkPrediction {
  WalkVerdict verdict;
  std::uint64_t dataPosition;  // file offset of the chosen "data" body (Accepted only)
  std::uint32_t dataSize;      // its size as the chunk header states it
};

// The walk over file for a program that takes `channels` channels.
WalkPrediction PredictWaveWalk(std::span<const std::uint8_t> file, std::uint16_t channels);

// The block file an accepted file becomes: the data cut into pieces of 64 frames, each coded as
// one IMA ADPCM block whose 65th frame is silence, the step index running on from block to block.
std::vector<std::uint8_t> PredictBlockFile(std::span<const std::uint8_t> file,
                                           const WalkPrediction& walk, std::uint16_t channels);

}  // namespace adpcm
