// Test and benchmark inputs for the batch encoder, and the reference they are judged by: the
// serial EncodeBlock called once per piece with a frame of zeros after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace adpcm {

namespace test_signals {

// The kinds of one channel's signal. Mixed is the realistic one: tones, a noise floor and
// stretches of silence. NonConverging is built so that speculation never recovers (see
// MakeNonConverging).
enum class Kind { Sweep, WhiteNoise, FullScaleSquare, Silence, RandomInt16, Clipped, Mixed };

// blockCount pieces of one channel, deterministic for a given seed.
std::vector<std::int16_t> MakeChannel(Kind kind, std::size_t blockCount, std::uint32_t seed);

// Interleaves two channels of equal length into stereo frames.
std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& left,
                                     const std::vector<std::int16_t>& right);

// A signal of `channels` channels on which runs of the coder started from different step indices
// never meet: a steady tone whose block map (start index -> end index) has two separate cycles,
// after a first block that puts the index of a file (starting at 0) on the cycle that a run
// started from 0 on the tone does not reach. Built by search with EncodeBlock as the oracle.
std::vector<std::int16_t> MakeNonConverging(std::size_t blockCount, std::int32_t channels);

// The blocks EncodeBlock writes for pcm piece by piece, and the indices it ends with.
struct Reference {
  std::vector<std::uint8_t> blocks;
  std::int32_t stepIndex0 = 0;
  std::int32_t stepIndex1 = 0;
};
Reference EncodeReference(const std::int16_t* pcm, std::size_t blockCount, std::int32_t channels,
                          std::int32_t stepIndex0, std::int32_t stepIndex1);

// A small deterministic generator (xorshift), so signals do not depend on the library's
// distributions.
class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed * 2654435761u + 1u) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  // Uniform in [0, bound).
  std::uint32_t Below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((std::uint64_t{Next()} * bound) >> 32);
  }
  std::int16_t Sample() { return static_cast<std::int16_t>(Next() >> 16); }

 private:
  std::uint32_t state_;
};

}  // namespace test_signals

}  // namespace adpcm
