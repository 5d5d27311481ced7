#include "tests/support/TestSignals.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <set>
#include <stdexcept>

#include "block_encoder/BlockEncoder.h"
#include "common/AdpcmFormat.h"

namespace adpcm {

namespace test_signals {
namespace {

constexpr double SampleRateHz = SampleRate;
constexpr double FullScale = 32767.0;
constexpr std::size_t Frames = FramesPerPiece;

std::int16_t Clip(double value) {
  return static_cast<std::int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

double Sine(double frequencyHz, std::size_t n) {
  return std::sin(2.0 * std::numbers::pi * frequencyHz * static_cast<double>(n) / SampleRateHz);
}

// Rough Gaussian noise of unit variance: the sum of four uniforms, centred and scaled.
double Noise(Random& random) {
  double sum = 0.0;
  for (int i = 0; i < 4; ++i) sum += static_cast<double>(random.Next()) / 4294967296.0;
  return (sum - 2.0) * std::sqrt(3.0);
}

// The map of one mono piece: the index the block ends with, for every start index.
using BlockMap = std::array<std::int32_t, StepCount>;

BlockMap MapOf(const std::array<std::int16_t, Frames>& piece) {
  std::array<std::int16_t, Frames + 1> samples{};
  std::copy(piece.begin(), piece.end(), samples.begin());
  BlockMap map{};
  std::array<std::uint8_t, MonoBlockSize> block{};
  for (std::int32_t start = 0; start < StepCount; ++start) {
    std::int32_t index = start;
    std::int32_t unused = 0;
    EncodeBlock(PieceSizeFor(1), block.data(), samples.data(), 1, index, unused);
    map[static_cast<std::size_t>(start)] = index;
  }
  return map;
}

// The smallest index on the cycle a run from `start` ends on, naming the cycle.
std::int32_t CycleOf(const BlockMap& map, std::int32_t start) {
  std::int32_t index = start;
  for (int i = 0; i < StepCount; ++i) index = map[static_cast<std::size_t>(index)];
  std::int32_t smallest = index;
  for (std::int32_t at = map[static_cast<std::size_t>(index)]; at != index;
       at = map[static_cast<std::size_t>(at)]) {
    smallest = std::min(smallest, at);
  }
  return smallest;
}

std::array<std::int16_t, Frames> TonePiece(double amplitude, std::size_t period) {
  std::array<std::int16_t, Frames> piece{};
  for (std::size_t k = 0; k < Frames; ++k) {
    piece[k] = Clip(amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(k) /
                                         static_cast<double>(period)));
  }
  return piece;
}

}  // namespace

std::vector<std::int16_t> MakeChannel(Kind kind, std::size_t blockCount, std::uint32_t seed) {
  const std::size_t count = blockCount * Frames;
  std::vector<std::int16_t> out(count);
  Random random(seed);
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / SampleRateHz;
    double value = 0.0;
    switch (kind) {
      case Kind::Sweep: {
        // Exponential sweep 20 Hz .. 20 kHz over 2 s, repeated.
        const double period = 2.0;
        const double phase = std::fmod(t, period);
        const double rate = std::log(1000.0) / period;
        value = 0.8 * FullScale *
                std::sin(2.0 * std::numbers::pi * 20.0 * (std::exp(rate * phase) - 1.0) / rate);
        break;
      }
      case Kind::WhiteNoise:
        value = 0.3 * FullScale * Noise(random);
        break;
      case Kind::FullScaleSquare:
        value = (n / 50) % 2 == 0 ? 32767.0 : -32768.0;
        break;
      case Kind::Silence:
        value = 0.0;
        break;
      case Kind::RandomInt16:
        value = random.Sample();
        break;
      case Kind::Clipped:
        // A loud tone driven 1.6 times past full scale, with quiet stretches between.
        value = (n / 20000) % 3 == 2
                    ? 300.0 * Sine(440.0, n)
                    : 1.6 * FullScale * Sine(220.0 + 0.01 * static_cast<double>(seed), n);
        break;
      case Kind::Mixed: {
        // Tones of slowly changing loudness, a noise floor, and a second of silence in every
        // seven seconds.
        const double envelope = 0.5 + 0.45 * std::sin(2.0 * std::numbers::pi * 0.3 * t);
        value = envelope * (6000.0 * Sine(220.0, n) + 3000.0 * Sine(331.0 + seed, n) +
                            1500.0 * Sine(1250.0, n) + 700.0 * Sine(4400.0, n)) +
                60.0 * Noise(random);
        if (std::fmod(t, 7.0) > 6.0) value = 0.0;
        break;
      }
    }
    out[n] = Clip(value);
  }
  return out;
}

std::vector<std::int16_t> Interleave(const std::vector<std::int16_t>& left,
                                     const std::vector<std::int16_t>& right) {
  std::vector<std::int16_t> out(2 * left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    out[2 * i] = left[i];
    out[2 * i + 1] = right[i];
  }
  return out;
}

std::vector<std::int16_t> MakeNonConverging(std::size_t blockCount, std::int32_t channels) {
  // Search loud tones whose period divides nothing in particular: the block repeats exactly
  // because every piece holds the same 64 frames, which is what lets two cycles persist.
  for (double amplitude = 20000.0; amplitude > 1000.0; amplitude /= 1.1) {
    for (std::size_t period = 3; period <= Frames; ++period) {
      const auto tone = TonePiece(amplitude, period);
      const BlockMap map = MapOf(tone);
      const std::int32_t fromZero = CycleOf(map, 0);
      // A first block from which index 0 lands on another cycle of the tone.
      for (double scale = 0.05; scale < 1.6; scale *= 1.15) {
        const auto first = TonePiece(amplitude * scale, period);
        const std::int32_t entry = MapOf(first)[0];
        if (CycleOf(map, entry) == fromZero) continue;
        std::vector<std::int16_t> out(blockCount * Frames * static_cast<std::size_t>(channels));
        for (std::size_t b = 0; b < blockCount; ++b) {
          const auto& piece = b == 0 ? first : tone;
          for (std::size_t k = 0; k < Frames; ++k) {
            for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
              out[(b * Frames + k) * static_cast<std::size_t>(channels) + c] = piece[k];
            }
          }
        }
        return out;
      }
    }
  }
  throw std::runtime_error("no tone with two index cycles found");
}

Reference EncodeReference(const std::int16_t* pcm, std::size_t blockCount, std::int32_t channels,
                          std::int32_t stepIndex0, std::int32_t stepIndex1) {
  const auto ch = static_cast<std::size_t>(channels);
  const auto blockSize = static_cast<std::size_t>(BlockSizeFor(channels));
  Reference ref;
  ref.blocks.resize(blockCount * blockSize);
  ref.stepIndex0 = stepIndex0;
  ref.stepIndex1 = stepIndex1;
  std::vector<std::int16_t> piece((Frames + 1) * ch, 0);  // the last frame stays zero
  for (std::size_t b = 0; b < blockCount; ++b) {
    std::copy(pcm + b * Frames * ch, pcm + (b + 1) * Frames * ch, piece.begin());
    const std::int32_t written =
        EncodeBlock(PieceSizeFor(channels), ref.blocks.data() + b * blockSize, piece.data(),
                    channels, ref.stepIndex0, ref.stepIndex1);
    if (static_cast<std::size_t>(written) != blockSize) throw std::logic_error("block size");
  }
  return ref;
}

}  // namespace test_signals

}  // namespace adpcm
