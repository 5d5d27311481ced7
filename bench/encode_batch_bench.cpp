// Speed of the batch encoder against the serial reference, per sample of input (a stereo frame
// is two samples), on ten seconds of realistic audio and on input that defeats the speculation.
// The counters also report how much of the work the fix-up and the fall-back did.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "block_encoder/BlockEncoder.h"
#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "tests/support/TestSignals.h"

using namespace adpcm;

namespace {

// One piece of input becomes one block, so Frames is both the frames per piece and the frames each
// block encodes.
constexpr std::size_t Frames = FramesPerPiece;
// Integer division drops any partial block, so the signals hold a whole number of blocks and the
// block loops below never meet a short piece.
constexpr std::size_t TenSecondsOfBlocks = SampleRate * 10 / Frames;
constexpr std::size_t BatchBlocks = 4096;  // what a file driver on one thread hands over per call

// Mixed is the realistic audio; NonConverging comes from its own generator, kept separate so both
// inputs get the same set of rows.
enum class Input { Mixed, NonConverging };

// The four signals are built once, on the first call, and then shared by every benchmark. They are
// indexed by input and by channels minus one, so channels must be 1 or 2. The stereo Mixed entry
// interleaves two channels made with different last arguments, so its channels are not copies of
// each other.
const std::vector<std::int16_t>& Pcm(Input input, std::int32_t channels) {
  static const std::vector<std::int16_t> signals[2][2] = {
      {test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 1),
       test_signals::Interleave(
           test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 1),
           test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 2))},
      {test_signals::MakeNonConverging(TenSecondsOfBlocks, 1),
       test_signals::MakeNonConverging(TenSecondsOfBlocks, 2)}};
  return signals[input == Input::Mixed ? 0 : 1][channels - 1];
}

// kIsIterationInvariantRate multiplies the count by the iterations and divides by the elapsed
// time; kInvert then flips that rate. With N samples per iteration, the counter reads elapsed time
// / (iterations × N), the time per sample.
void SetSampleRate(benchmark::State& state, std::size_t samples) {
  state.counters["time_per_sample"] = benchmark::Counter(
      static_cast<double>(samples), benchmark::Counter::kIsIterationInvariantRate |
                                        benchmark::Counter::kInvert);
}

// EncodeBlock once per piece, each piece copied in front of a zero frame as a driver does.
void BM_EncodeBlockPerPiece(benchmark::State& state, Input input, std::int32_t channels) {
  const auto& pcm = Pcm(input, channels);
  const auto ch = static_cast<std::size_t>(channels);
  // Stereo input is interleaved, so its size is twice the frame count, and dividing by Frames × ch
  // gives the same block count for mono and stereo.
  const std::size_t blockCount = pcm.size() / (Frames * ch);
  std::vector<std::uint8_t> blocks(blockCount * static_cast<std::size_t>(BlockSizeFor(channels)));
  // The copy below fills only the first Frames frames, so the extra frame keeps the zeros it
  // starts with on every block.
  std::vector<std::int16_t> piece((Frames + 1) * ch, 0);
  for (auto _ : state) {
    // EncodeBlock carries the step indices from block to block, so they restart at zero each
    // iteration and every iteration encodes the same stream from its start.
    std::int32_t index0 = 0;
    std::int32_t index1 = 0;
    std::uint8_t* out = blocks.data();
    for (std::size_t b = 0; b < blockCount; ++b) {
      std::copy(pcm.begin() + static_cast<std::ptrdiff_t>(b * Frames * ch),
                pcm.begin() + static_cast<std::ptrdiff_t>((b + 1) * Frames * ch), piece.begin());
      // EncodeBlock returns the bytes it wrote, which advances out to the next block's place.
      out += EncodeBlock(PieceSizeFor(channels), out, piece.data(), channels, index0, index1);
    }
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  SetSampleRate(state, pcm.size());
}

void BM_EncodeBlocks(benchmark::State& state, KernelPath path, Input input,
                     std::int32_t channels) {
  if (!KernelPathSupported(path)) {
    state.SkipWithError("path not supported by this processor");
    return;
  }
  const auto& pcm = Pcm(input, channels);
  const auto ch = static_cast<std::size_t>(channels);
  const std::size_t blockCount = pcm.size() / (Frames * ch);
  const auto blockSize = static_cast<std::size_t>(BlockSizeFor(channels));
  std::vector<std::uint8_t> blocks(blockCount * blockSize);
  // Only the last iteration's counts are kept for the percentage counters; each iteration encodes
  // the same input.
  SpeculationStats last;
  for (auto _ : state) {
    // A fresh batch state per iteration starts the indices and the counts at zero; within an
    // iteration it is carried across the batch calls, as for one file.
    EncoderBatchState file;
    for (std::size_t done = 0; done < blockCount; done += BatchBlocks) {
      // The last call takes what remains: with 5000 blocks, for example, the calls take 4096 and
      // then 904.
      const std::size_t n = std::min(BatchBlocks, blockCount - done);
      EncodeBlocks(path, pcm.data() + done * Frames * ch, n, channels,
                   blocks.data() + done * blockSize, file);
    }
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
    last = file.stats;
  }
  SetSampleRate(state, pcm.size());
  // The percentages are of all blocks the last pass encoded: 12 fixed-up blocks out of 600 report
  // 2.
  const auto total = static_cast<double>(last.blocks);
  state.counters["fixed_up_pct"] = 100.0 * static_cast<double>(last.fixedUpBlocks) / total;
  state.counters["serial_pct"] = 100.0 * static_cast<double>(last.serialBlocks) / total;
}

// Names take the form EncodeBlocks/<path>/<input>/<mono|stereo>, and each path in AllKernelPaths
// gets its own row even where the processor lacks it; such rows skip themselves at run time.
void Register() {
  for (const Input input : {Input::Mixed, Input::NonConverging}) {
    const char* inputName = input == Input::Mixed ? "mixed" : "nonconverging";
    for (const std::int32_t channels : {1, 2}) {
      const std::string suffix =
          std::string("/") + inputName + (channels == 1 ? "/mono" : "/stereo");
      benchmark::RegisterBenchmark(("EncodeBlockPerPiece" + suffix).c_str(),
                                   BM_EncodeBlockPerPiece, input, channels)
          ->Unit(benchmark::kMillisecond);
      for (const KernelPath path : AllKernelPaths) {
        benchmark::RegisterBenchmark(
            ("EncodeBlocks/" + std::string(KernelPathName(path)) + suffix).c_str(),
            BM_EncodeBlocks, path, input, channels)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
}

// Initialising this namespace-scope constant calls Register during static initialisation, before
// main runs, so every row exists before the command line is read.
const bool registered = (Register(), true);

}  // namespace
