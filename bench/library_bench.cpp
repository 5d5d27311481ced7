// What the library's C calls cost over the batch kernels they wrap: the same ten seconds of
// realistic audio, the same kernel path, in the same process, the kernels called directly and
// through adpcm_block_encode / adpcm_block_decode, and through the stream objects fed 64 KiB at a
// time as a file reader would. Times are per sample of PCM (a stereo frame is two samples).
//
// The file calls (File/...) convert a file of the same audio, repeated to one minute, from the
// page cache into the temporary folder, on the default threads and on one: wall time, to set
// beside the programs' own times (bench/compare.sh) on the same work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "block_decoder/DecodeBatch.h"
#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"
#include "common/KernelPath.h"
#include "api/KernelOption.h"
#include "tests/support/TestSignals.h"

using namespace adpcm;

namespace {

constexpr std::size_t Frames = FramesPerPiece;
constexpr std::size_t TenSecondsOfBlocks = SampleRate * 10 / Frames;
// The stream benchmarks hand the encoder and decoder at most this many bytes per write call, and a
// smaller last piece.
constexpr std::size_t StreamChunk = 64 * 1024;

// Built once and then shared. The index is channels minus one, so only 1 and 2 are valid. The
// stereo entry interleaves two differently made channels.
const std::vector<std::int16_t>& Pcm(std::int32_t channels) {
  static const std::vector<std::int16_t> signals[2] = {
      test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 1),
      test_signals::Interleave(
          test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 1),
          test_signals::MakeChannel(test_signals::Kind::Mixed, TenSecondsOfBlocks, 2))};
  return signals[channels - 1];
}

// The reference encoder is called on every call here, starting both step indices at zero, and each
// caller keeps its own copy. Callers build it before their timed loop, so it is not measured.
std::vector<std::uint8_t> Blocks(std::int32_t channels) {
  const auto& pcm = Pcm(channels);
  return test_signals::EncodeReference(pcm.data(), TenSecondsOfBlocks, channels, 0, 0).blocks;
}

// Takes the library defaults first and changes only the kernel, so the library rows run the same
// path as the kernel rows beside them.
adpcm_block_options OptionsFor(KernelPath path) {
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.kernel = library::KernelOptionFor(path);
  return options;
}

// Reads elapsed time / (iterations × samples): the rate counter is multiplied by the iterations,
// divided by time, then inverted.
void SetSampleRate(benchmark::State& state, std::size_t samples) {
  state.counters["time_per_sample"] = benchmark::Counter(
      static_cast<double>(samples),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// On true the state is already marked skipped, and the caller must return before its loop.
bool Skipped(benchmark::State& state, KernelPath path) {
  if (KernelPathSupported(path)) return false;
  state.SkipWithError("path not supported by this processor");
  return true;
}

// Both step indices restart at zero each iteration, so every pass encodes the same blocks.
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

// The count passed is frames per channel (TenSecondsOfBlocks × Frames), not samples. A failing
// call skips the row and ends the run at once.
void BM_LibraryEncode(benchmark::State& state, KernelPath path, std::int32_t channels) {
  if (Skipped(state, path)) return;
  const auto& pcm = Pcm(channels);
  const adpcm_block_options options = OptionsFor(path);
  std::vector<std::uint8_t> blocks(TenSecondsOfBlocks * adpcm_block_block_bytes(channels));
  for (auto _ : state) {
    // The library takes the step indices as bytes, one per channel, and both start at zero each
    // pass.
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
  // Sized at the exact block total plus 1024 spare bytes.
  std::vector<std::uint8_t> blocks(TenSecondsOfBlocks * adpcm_block_block_bytes(channels) + 1024);
  adpcm_block_encoder* encoder = nullptr;
  // One encoder serves every iteration: it is reset at the start of each pass and freed after the
  // loop.
  if (adpcm_block_encoder_create(channels, &options, &encoder) != ADPCM_BLOCK_OK) {
    state.SkipWithError("adpcm_block_encoder_create failed");
    return;
  }
  for (auto _ : state) {
    adpcm_block_encoder_reset(encoder);
    adpcm_block_out out{blocks.data(), blocks.size(), 0};
    // Each chunk is StreamChunk bytes except the last, which is min(StreamChunk, size − at): for
    // example, 150 KiB would go in as 64, 64 and 22 KiB. The results of the write calls are not
    // checked.
    for (std::size_t at = 0; at < size; at += StreamChunk) {
      adpcm_block_in in{bytes + at, std::min(StreamChunk, size - at), 0};
      adpcm_block_encoder_write(encoder, &in, &out);
    }
    // The flush ends each pass, so whatever the encoder still holds is counted in the timing.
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
  // Encoded once, outside the timed loop.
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
  // The output holds frames × channels samples, while the decode call below is given its capacity
  // in frames.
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
  // The stream decoder writes raw little bytes of PCM, so the output is sized in samples times two
  // bytes.
  const std::size_t samples = TenSecondsOfBlocks * Frames * static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> pcm(samples * sizeof(std::int16_t));
  adpcm_block_decoder* decoder = nullptr;
  if (adpcm_block_decoder_create(channels, &options, &decoder) != ADPCM_BLOCK_OK) {
    state.SkipWithError("adpcm_block_decoder_create failed");
    return;
  }
  for (auto _ : state) {
    // Reset brings the single decoder back to its start state, so each pass decodes the whole
    // block stream afresh.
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
  // Counted in samples across all channels, matching the other decode rows.
  SetSampleRate(state, samples);
}

// A one-minute WAVE file of the benchmark audio and the block file the encoder makes of it, kept
// for the run in a folder of the process's own.
struct FileInputs {
  // A folder per channel count, removed with all its contents by RemoveFiles.
  std::filesystem::path folder;
  std::string wave;
  // Made by encoding the WAVE file, so the decode rows read the library's own output.
  std::string blocks;
};

// Writes the low `bytes` bytes, lowest first: 0x12345678 with 2 bytes puts 0x78, then 0x56.
void PutLE(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>(value >> (8 * i)));
}

// One entry per channel count, indexed by channels minus one. An empty wave path marks an entry
// that has not been made yet.
FileInputs fileInputs[2];

// Errors are ignored, and entries that were never made are passed over.
void RemoveFiles() {
  for (const FileInputs& made : fileInputs) {
    std::error_code ignored;
    if (!made.folder.empty()) std::filesystem::remove_all(made.folder, ignored);
  }
}

// Made on first use and kept for the rest of the run. The random number in the folder name keeps
// runs that overlap from sharing one folder.
const FileInputs& Files(std::int32_t channels) {
  FileInputs* const inputs = fileInputs;
  FileInputs& made = inputs[channels - 1];
  if (!made.wave.empty()) return made;
  made.folder = std::filesystem::temp_directory_path() /
                ("adpcm-library-bench-" + std::to_string(channels) + "-" +
                 std::to_string(std::random_device{}()));
  std::filesystem::create_directories(made.folder);
  made.wave = (made.folder / "minute.wav").string();
  made.blocks = (made.folder / "minute.blk").string();
  const auto& pcm = Pcm(channels);
  // Ten seconds of samples × 2 bytes × 6 repeats is one minute of data. The cast to 32 bits holds
  // as long as that stays under 4 GiB.
  const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2 * 6);
  std::ofstream out(made.wave, std::ios::binary);
  out.write("RIFF", 4);
  // 36 is the 4 bytes of "WAVE", the 8-byte header and 16 bytes of the fmt chunk, and the 8-byte
  // header of the data chunk.
  PutLE(out, 36 + dataBytes, 4);
  out.write("WAVEfmt ", 8);
  PutLE(out, 16, 4);
  // The fmt body: format 1 (integer PCM), channels, rate, bytes per second (rate × 2 × channels),
  // bytes per frame (2 × channels) and 16 bits.
  PutLE(out, 1, 2);
  PutLE(out, static_cast<std::uint32_t>(channels), 2);
  PutLE(out, SampleRate, 4);
  PutLE(out, SampleRate * 2 * static_cast<std::uint32_t>(channels), 4);
  PutLE(out, 2 * static_cast<std::uint32_t>(channels), 2);
  PutLE(out, 16, 2);
  out.write("data", 4);
  PutLE(out, dataBytes, 4);
  for (int repeat = 0; repeat < 6; ++repeat) {
    // The cast to uint16_t keeps the two's complement bit pattern, so PutLE writes the sample's
    // two bytes unchanged.
    for (const std::int16_t sample : pcm) PutLE(out, static_cast<std::uint16_t>(sample), 2);
  }
  out.close();
  // Encoded with the default options; the result of this call is not checked.
  adpcm_block_encode_file(made.wave.c_str(), made.blocks.c_str(), channels, nullptr, nullptr);
  return made;
}

// Each pass writes out.blk again inside the same folder, leaving the inputs alone. A failure skips
// the row and leaves the loop.
void BM_EncodeFile(benchmark::State& state, std::int32_t channels, unsigned workers) {
  const FileInputs& files = Files(channels);
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.workers = workers;
  const std::string out = (files.folder / "out.blk").string();
  for (auto _ : state) {
    if (adpcm_block_encode_file(files.wave.c_str(), out.c_str(), channels, &options, nullptr) !=
        ADPCM_BLOCK_OK) {
      state.SkipWithError("adpcm_block_encode_file failed");
      break;
    }
  }
  // The file repeats the signal six times, so each pass converts six times its samples.
  SetSampleRate(state, Pcm(channels).size() * 6);
}

void BM_DecodeFile(benchmark::State& state, std::int32_t channels, unsigned workers) {
  const FileInputs& files = Files(channels);
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.workers = workers;
  const std::string out = (files.folder / "out.wav").string();
  for (auto _ : state) {
    if (adpcm_block_decode_file(files.blocks.c_str(), out.c_str(), channels, &options, nullptr) !=
        ADPCM_BLOCK_OK) {
      state.SkipWithError("adpcm_block_decode_file failed");
      break;
    }
  }
  SetSampleRate(state, Pcm(channels).size() * 6);
}

void Register() {
  for (const std::int32_t channels : {1, 2}) {
    for (const unsigned workers : {0u, 1u}) {
      // Workers 0 is named default_threads and 1 is one_thread, after what the options' workers
      // field is given.
      const std::string suffix = std::string(channels == 1 ? "/mono" : "/stereo") +
                                 (workers == 0 ? "/default_threads" : "/one_thread");
      // The file rows measure real time rather than CPU time, since they are meant to be set
      // beside the programs' wall-clock times.
      benchmark::RegisterBenchmark(("File/encode" + suffix).c_str(), BM_EncodeFile, channels,
                                   workers)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark(("File/decode" + suffix).c_str(), BM_DecodeFile, channels,
                                   workers)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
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
      // Only mono has a kernel decode row, since BM_KernelDecode decodes only mono blocks.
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
  // Registration comes before Initialize, so the filter given on the command line sees every row.
  Register();
  benchmark::Initialize(&argc, argv);
  // This return comes before any benchmark has run, so no temporary files exist yet.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Deletes the temporary folders that Files made; only the folders actually made are touched.
  RemoveFiles();
  return 0;
}
