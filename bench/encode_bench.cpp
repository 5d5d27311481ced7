// EncodeBlock throughput on a piece that keeps the quantiser busy: a sweep with noise, so the
// step index moves across its range instead of settling; the channels differ only in phase, so
// mono and stereo figures compare per byte. Reported as PCM bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/AdpcmFormat.h"
#include "block_encoder/BlockEncoder.h"

using namespace adpcm;

namespace {

// Pieces of 64 frames each with the zero frame behind it, as the driver lays them out.
std::vector<std::int16_t> MakePieces(int channels, int pieces) {
  const auto frameSamples = static_cast<std::size_t>(channels);
  const std::size_t pieceSamples = static_cast<std::size_t>(SamplesPerBlock) * frameSamples;
  std::vector<std::int16_t> out(pieceSamples * static_cast<std::size_t>(pieces), 0);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 800.0);
  double phase = 0.0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(pieces); ++p) {
    for (std::size_t f = 0; f < static_cast<std::size_t>(FramesPerPiece); ++f) {
      phase += 0.01 + 0.5 * static_cast<double>(p) / pieces;
      for (std::size_t c = 0; c < frameSamples; ++c) {
        const double v = 20000.0 * std::sin(phase + static_cast<double>(c)) + noise(random);
        out[p * pieceSamples + f * frameSamples + c] =
            static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
      }
    }
  }
  return out;
}

void EncodePieces(benchmark::State& state, int channels) {
  // Enough distinct pieces that the branch predictor cannot learn the whole input by heart:
  // with a few hundred, repeated every iteration, mono ran more than three times faster than
  // on fresh data.
  constexpr int Pieces = 4096;
  const std::vector<std::int16_t> pieces = MakePieces(channels, Pieces);
  const std::size_t pieceSamples = static_cast<std::size_t>(SamplesPerBlock * channels);
  const std::int32_t pieceBytes = PieceSizeFor(channels);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(BlockSizeFor(channels)));
  std::int32_t index0 = 0;
  std::int32_t index1 = 0;
  for (auto _ : state) {
    for (std::size_t p = 0; p < Pieces; ++p) {
      EncodeBlock(pieceBytes, block.data(), pieces.data() + p * pieceSamples, channels, index0,
                  index1);
      benchmark::DoNotOptimize(block.data());
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Pieces * pieceBytes);
}

void BM_EncodeBlockMono(benchmark::State& state) { EncodePieces(state, 1); }
void BM_EncodeBlockStereo(benchmark::State& state) { EncodePieces(state, 2); }

}  // namespace

BENCHMARK(BM_EncodeBlockMono);
BENCHMARK(BM_EncodeBlockStereo);
