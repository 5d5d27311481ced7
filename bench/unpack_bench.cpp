// Text unpacker and packer speed: UnpackText on the real packed text table (what every program
// does at start-up) and on a few hundred kilobytes of packed text and random data, and the
// packer on the same inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "common/ByteOrder.h"
#include "common/PackedStreamFormat.h"
#include "common/PackedTextTable.h"
#include "common/UnpackText.h"
#include "tools/packer/StreamWriter.h"
#include "tools/packer/TextBlockLayout.h"

namespace {

constexpr std::size_t LargeSize = 300000;

std::span<const std::uint8_t> stream;
std::size_t streamPos;
std::uint64_t written;

std::int32_t Read(std::uint8_t* buffer, std::uint32_t count) {
  const std::size_t n = std::min<std::size_t>(count, stream.size() - streamPos);
  std::copy_n(stream.data() + streamPos, n, buffer);
  streamPos += n;
  return static_cast<std::int32_t>(n);
}

std::int32_t Write(const std::uint8_t* buffer, std::uint32_t count) {
  benchmark::DoNotOptimize(buffer);
  written += count;
  return 0;
}

std::vector<std::uint8_t> TextData(std::size_t size) {
  static const char* const words[] = {"decode_mono", "WAVE",     "block", "file", "the",
                                      "44100 Hz",    "skipped:", "not",   "a",    "16-bit",
                                      "done",        "\r\n",     "stereo"};
  std::mt19937 random(5);
  std::vector<std::uint8_t> bytes;
  while (bytes.size() < size) {
    const char* word = words[random() % std::size(words)];
    bytes.insert(bytes.end(), word, word + std::strlen(word));
    bytes.push_back(' ');
  }
  bytes.resize(size);
  return bytes;
}

std::vector<std::uint8_t> RandomData(std::size_t size) {
  std::mt19937 random(6);
  std::vector<std::uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

void Unpack(benchmark::State& bench, std::span<const std::uint8_t> packed, std::size_t size) {
  for (auto _ : bench) {
    stream = packed;
    streamPos = 0;
    written = 0;
    if (UnpackText(Read, Write) != UnpackOk || written != size) bench.SkipWithError("bad stream");
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(size));
}

void BM_UnpackTextTable(benchmark::State& bench) {
  const std::uint32_t packedSize = LoadU32LE(PackedTextTable + PackedSizeOffset);
  const std::uint32_t unpackedSize = LoadU32LE(PackedTextTable + UnpackedSizeOffset);
  Unpack(bench, {PackedTextTable + PackedTableHeaderSize, packedSize}, unpackedSize);
}
BENCHMARK(BM_UnpackTextTable);

void BM_UnpackText300K(benchmark::State& bench) {
  const std::vector<std::uint8_t> data = TextData(LargeSize);
  const std::vector<std::uint8_t> packed = packer::PackStream(data);
  Unpack(bench, packed, data.size());
}
BENCHMARK(BM_UnpackText300K);

void BM_UnpackRandom300K(benchmark::State& bench) {
  const std::vector<std::uint8_t> data = RandomData(LargeSize);
  const std::vector<std::uint8_t> packed = packer::PackStream(data);
  Unpack(bench, packed, data.size());
}
BENCHMARK(BM_UnpackRandom300K);

void Pack(benchmark::State& bench, const std::vector<std::uint8_t>& data) {
  for (auto _ : bench) benchmark::DoNotOptimize(packer::PackStream(data));
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(data.size()));
}

void BM_PackTextBlock(benchmark::State& bench) {
  Pack(bench, packer::LayOutTextBlock(packer::ConsoleTexts()));
}
BENCHMARK(BM_PackTextBlock);

void BM_PackText300K(benchmark::State& bench) { Pack(bench, TextData(LargeSize)); }
BENCHMARK(BM_PackText300K)->Unit(benchmark::kMillisecond);

void BM_PackRandom300K(benchmark::State& bench) { Pack(bench, RandomData(LargeSize)); }
BENCHMARK(BM_PackRandom300K)->Unit(benchmark::kMillisecond);

}  // namespace
