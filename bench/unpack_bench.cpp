// Text unpacker and packer speed: UnpackText on the real packed text table (what every program
// does at start-up) and on a few hundred kilobytes of packed text and random data, and the
// packer on the same inputs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "common/ByteOrder.h"
#include "unpacker/PackedStreamFormat.h"
#include "texts/PackedTextTable.h"
#include "unpacker/MemoryStream.h"
#include "unpacker/UnpackText.h"
#include "tests/support/SampleData.h"
#include "tools/text_packer/StreamWriter.h"
#include "tools/text_packer/TextBlockLayout.h"

using namespace adpcm;

namespace {

constexpr std::size_t LargeSize = 300000;

// Byte count that Write adds up; it is a file-scope variable because Write is handed to UnpackText
// as a bare function with no context, and Unpack resets it before each run.
std::uint64_t written;

// Output sink that keeps no bytes: DoNotOptimize marks the buffer as used so the unpacker's writes
// are not optimized away, and only the count is kept.
std::int32_t Write(const std::uint8_t* buffer, std::uint32_t count) {
  benchmark::DoNotOptimize(buffer);
  written += count;
  return 0;
}

// Each iteration rewinds the memory source and clears the count, so every pass unpacks the whole
// stream; an error or a total other than size flags the run. Throughput is counted in unpacked
// bytes.
void Unpack(benchmark::State& bench, std::span<const std::uint8_t> packed, std::size_t size) {
  for (auto _ : bench) {
    SetMemorySource(packed);
    written = 0;
    if (UnpackText(ReadMemorySource, Write) != UnpackOk || written != size) bench.SkipWithError("bad stream");
  }
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(size));
}

void BM_UnpackTextTable(benchmark::State& bench) {
  // Both sizes are read little-endian from the table's header; the packed stream itself starts
  // after the header and runs packedSize bytes.
  const std::uint32_t packedSize = LoadU32LE(PackedTextTable + PackedSizeOffset);
  const std::uint32_t unpackedSize = LoadU32LE(PackedTextTable + UnpackedSizeOffset);
  Unpack(bench, {PackedTextTable + PackedTableHeaderSize, packedSize}, unpackedSize);
}
BENCHMARK(BM_UnpackTextTable);

void BM_UnpackText300K(benchmark::State& bench) {
  // Packing happens here, outside the timed loop; BM_PackText300K builds the same data from the
  // same arguments, so both benchmarks time one input.
  const std::vector<std::uint8_t> data = WordText(LargeSize, 5);
  const std::vector<std::uint8_t> packed = packer::PackStream(data);
  Unpack(bench, packed, data.size());
}
BENCHMARK(BM_UnpackText300K);

void BM_UnpackRandom300K(benchmark::State& bench) {
  const std::vector<std::uint8_t> data = RandomData(LargeSize, 6);
  const std::vector<std::uint8_t> packed = packer::PackStream(data);
  Unpack(bench, packed, data.size());
}
BENCHMARK(BM_UnpackRandom300K);

void Pack(benchmark::State& bench, const std::vector<std::uint8_t>& data) {
  // The packed result is thrown away; DoNotOptimize keeps the call from being dropped.
  for (auto _ : bench) benchmark::DoNotOptimize(packer::PackStream(data));
  bench.SetBytesProcessed(bench.iterations() * static_cast<std::int64_t>(data.size()));
}

void BM_PackTextBlock(benchmark::State& bench) {
  Pack(bench, packer::LayOutTextBlock(packer::ConsoleTexts()));
}
BENCHMARK(BM_PackTextBlock);

void BM_PackText300K(benchmark::State& bench) { Pack(bench, WordText(LargeSize, 5)); }
BENCHMARK(BM_PackText300K)->Unit(benchmark::kMillisecond);

void BM_PackRandom300K(benchmark::State& bench) { Pack(bench, RandomData(LargeSize, 6)); }
BENCHMARK(BM_PackRandom300K)->Unit(benchmark::kMillisecond);

}  // namespace
