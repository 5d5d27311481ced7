// What the library's C calls cost over the batch kernels they wrap: the same ten seconds of
// realistic audio, the same kernel path, in the same process, the kernels called directly and
// through adpcm_block_encode / adpcm_block_decode, and through the stream objects fed 64 KiB at a
// time as a file reader would. Times are per sample of PCM (a stereo frame is two samples).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "block_decoder/DecodeBatch.h"
#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "tests/support/TestSignals.h"

namespace {

constexpr std::size_t Frames = FramesPerPiece;
constexpr std::size_t TenSecondsOfBlocks = SampleRate * 10 / Frames;
constexpr std::size_t StreamChunk = 64 * 1024;

const std::vector<std::int16_t>& Pcm(std::int32_t channels) {
  static const std::vector<std::int16_t> signals[2] = {
      test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 1),
      test_signals::Interleave(
          test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 1),
          test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 2))};
  return signals[channels - 1];
}

std::vector<std::uint8_t> Blocks(std::int32_t channels) {
  const auto& pcm = Pcm(channels);
  return test_signals::EncodeReference(pcm.data(), TenSecondsOfBlocks, channels, 0, 0).blocks;
}

adpcm_block_kernel KernelOf(KernelPath path) {
  switch (path) {
    case KernelPath::Scalar:
      return ADPCM_BLOCK_KERNEL_SCALAR;
    case KernelPath::Avx2:
      return ADPCM_BLOCK_KERNEL_AVX2;
    case KernelPath::Avx512:
      return ADPCM_BLOCK_KERNEL_AVX512;
  }
  return ADPCM_BLOCK_KERNEL_AUTO;
}

adpcm_block_options OptionsFor(KernelPath path) {
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.kernel = KernelOf(path);
  return options;
}

void SetSampleRate(benchmark::State& state, std::size_t samples) {
  state.counters["time_per_sample"] = benchmark::Counter(
      static_cast<double>(samples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool Skipped(benchmark::State& state, KernelPath path) {
  if (KernelPathSupported(path)) return false;
  state.SkipWithError("path not supported by this processor");
  return true;
}

void BM_KernelEncode(benchmark::State& state, KernelPath path, std::int32_t channels) {
  if (Skipped(state, path)) return;
  const auto& pcm = Pcm(channels);
  std::vector<std::uint8_t> blocks(TenSecondsOfBlocks *
                                   static_cast<std::size_t>(BlockSizeFor(channels)));
  for (auto _ : state) {
    std::int32_t index0 = 0;
    std::int32_t index1 = 0;
    EncodeBlocks(path, pcm.data(), TenSecondsOfBlocks, channels, blocks.data(), index0, index1);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  SetSampleRate(state, pcm.size());
}

void BM_LibraryEncode(benchmark::State& state, KernelPath path, std::int32_t channels) {
  if (Skipped(state, path)) return;
  const auto& pcm = Pcm(channels);
  const adpcm_block_options options = OptionsFor(path);
  std::vector<std::uint8_t> blocks(TenSecondsOfBlocks * adpcm_block_block_bytes(channels));
  for (auto _ : state) {
    std::uint8_t index[2] = {0, 0};
    std::size_t written = 0;
    if (adpcm_block_encode(channels, pcm.data(), TenSecondsOfBlocks * Frames, blocks.data(),
                           blocks.size(), &written, index, &options) != ADPCM_BLOCK_OK) {
      state.SkipWithError("adpcm_block_encode failed");
      return;
    }
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  SetSampleRate(state, pcm.size());
}

// The stream encoder, fed the data chunk's bytes 64 KiB at a time into a large output.
void BM_StreamEncode(benchmark::State& state, KernelPath path, std::int32_t channels) {
  if (Skipped(state, path)) return;
  const auto& pcm = Pcm(channels);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pcm.data());
  const std::size_t size = pcm.size() * sizeof(std::int16_t);
  const adpcm_block_options options = OptionsFor(path);
  std::vector<std::uint8_t> blocks(TenSecondsOfBlocks * adpcm_block_block_bytes(channels) + 1024);
  adpcm_block_encoder* encoder = nullptr;
  if (adpcm_block_encoder_create(channels, &options, &encoder) != ADPCM_BLOCK_OK) {
    state.SkipWithError("adpcm_block_encoder_create failed");
    return;
  }
  for (auto _ : state) {
    adpcm_block_encoder_reset(encoder);
    adpcm_block_out out{blocks.data(), blocks.size(), 0};
    for (std::size_t at = 0; at < size; at += StreamChunk) {
      adpcm_block_in in{bytes + at, std::min(StreamChunk, size - at), 0};
      adpcm_block_encoder_write(encoder, &in, &out);
    }
    adpcm_block_encoder_flush(encoder, &out, nullptr);
    benchmark::DoNotOptimize(blocks.data());
    benchmark::ClobberMemory();
  }
  adpcm_block_encoder_free(encoder);
  SetSampleRate(state, pcm.size());
}

// The mono kernel; stereo has no kernel of its own, so its row is the library alone.
void BM_KernelDecode(benchmark::State& state, KernelPath path) {
  if (Skipped(state, path)) return;
  const auto blocks = Blocks(1);
  std::vector<std::int16_t> pcm(TenSecondsOfBlocks * Frames);
  for (auto _ : state) {
    DecodeBlocks(path, blocks.data(), TenSecondsOfBlocks, pcm.data());
    benchmark::DoNotOptimize(pcm.data());
    benchmark::ClobberMemory();
  }
  SetSampleRate(state, pcm.size());
}

void BM_LibraryDecode(benchmark::State& state, KernelPath path, std::int32_t channels) {
  if (Skipped(state, path)) return;
  const auto blocks = Blocks(channels);
  const adpcm_block_options options = OptionsFor(path);
  std::vector<std::int16_t> pcm(TenSecondsOfBlocks * Frames * static_cast<std::size_t>(channels));
  for (auto _ : state) {
    std::size_t frames = 0;
    if (adpcm_block_decode(channels, blocks.data(), blocks.size(), pcm.data(),
                           TenSecondsOfBlocks * Frames, &frames, &options) != ADPCM_BLOCK_OK) {
      state.SkipWithError("adpcm_block_decode failed");
      return;
    }
    benchmark::DoNotOptimize(pcm.data());
    benchmark::ClobberMemory();
  }
  SetSampleRate(state, pcm.size());
}

void BM_StreamDecode(benchmark::State& state, KernelPath path, std::int32_t channels) {
  if (Skipped(state, path)) return;
  const auto blocks = Blocks(channels);
  const adpcm_block_options options = OptionsFor(path);
  const std::size_t samples = TenSecondsOfBlocks * Frames * static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> pcm(samples * sizeof(std::int16_t));
  adpcm_block_decoder* decoder = nullptr;
  if (adpcm_block_decoder_create(channels, &options, &decoder) != ADPCM_BLOCK_OK) {
    state.SkipWithError("adpcm_block_decoder_create failed");
    return;
  }
  for (auto _ : state) {
    adpcm_block_decoder_reset(decoder);
    adpcm_block_out out{pcm.data(), pcm.size(), 0};
    for (std::size_t at = 0; at < blocks.size(); at += StreamChunk) {
      adpcm_block_in in{blocks.data() + at, std::min(StreamChunk, blocks.size() - at), 0};
      adpcm_block_decoder_write(decoder, &in, &out);
    }
    adpcm_block_decoder_flush(decoder, &out, nullptr);
    benchmark::DoNotOptimize(pcm.data());
    benchmark::ClobberMemory();
  }
  adpcm_block_decoder_free(decoder);
  SetSampleRate(state, samples);
}

void Register() {
  for (const KernelPath path : AllKernelPaths) {
    const auto name = std::string(KernelPathName(path));
    for (const std::int32_t channels : {1, 2}) {
      const std::string suffix = "/" + name + (channels == 1 ? "/mono" : "/stereo");
      benchmark::RegisterBenchmark(("Encode/kernel" + suffix).c_str(), BM_KernelEncode, path,
                                   channels);
      benchmark::RegisterBenchmark(("Encode/library" + suffix).c_str(), BM_LibraryEncode, path,
                                   channels);
      benchmark::RegisterBenchmark(("Encode/stream" + suffix).c_str(), BM_StreamEncode, path,
                                   channels);
      if (channels == 1) {
        benchmark::RegisterBenchmark(("Decode/kernel" + suffix).c_str(), BM_KernelDecode, path);
      }
      benchmark::RegisterBenchmark(("Decode/library" + suffix).c_str(), BM_LibraryDecode, path,
                                   channels);
      benchmark::RegisterBenchmark(("Decode/stream" + suffix).c_str(), BM_StreamDecode, path,
                                   channels);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
