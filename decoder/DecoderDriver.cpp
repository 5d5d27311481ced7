#include "decoder/DecoderDriver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "common/ByteOrder.h"
#include "frame/TextTable.h"
#include "block_decoder/DecodeBatch.h"
#include "frame/KernelChoice.h"
#include "parallel/BatchRunner.h"
#include "platform/Console.h"
#include "platform/FileStream.h"
#include "platform/Platform.h"

namespace {

constexpr std::uint32_t BlockBytes = MonoBlockSize;
static_assert(BlockBytes % DataWordBytes == 0);

// The samples go to the file as the decoder stores them, which is little-endian only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little);

// Bits 16..23 of the first header word are the step index, which is 0 at the start of every file;
// bits 24..31 are always clear in what the encoders write.
constexpr std::uint32_t FirstHeaderUpperHalf = 0xFFFF0000;

void EndLine(TextIndex result) {
  ConsoleWrite(Text(result));
  ConsoleLineEnd();
}

// The threads that decode a file share one static pool of PoolBlocks blocks and their samples,
// in equal parts: a batch is 4096 blocks on one thread, 2048 on two, 1024 on four. 144 KiB of
// blocks in and 512 KiB of samples out in all, whatever the file's size and the number of
// threads, reused for every batch and file.
constexpr std::uint32_t PoolBlocks = 4096;
std::array<std::uint8_t, std::size_t{PoolBlocks} * BlockBytes> BlockPool;
std::array<std::int16_t, std::size_t{PoolBlocks} * DecodedSamplesPerBlock> SamplePool;
static_assert(DecodedSamplesPerBlock == BatchSamplesPerBlock);

struct WorkerArea {
  std::uint8_t* blocks = nullptr;
  std::int16_t* samples = nullptr;
  std::uint32_t prefaultedBlocks = 0;  // the area's leading blocks (and samples) already present
};

// Each thread's part of the pools. The number of threads is fixed for the process.
struct WorkerLayout {
  std::uint32_t batchBlocks = 0;
  std::array<WorkerArea, MaxCodingWorkers> areas;
};

WorkerLayout& Layout() {
  static WorkerLayout layout = [] {
    WorkerLayout made;
    const unsigned workers = ChosenWorkerCount();
    made.batchBlocks = PoolBlocks / workers;
    for (unsigned w = 0; w < workers; ++w) {
      made.areas[w].blocks = BlockPool.data() + w * std::size_t{made.batchBlocks} * BlockBytes;
      made.areas[w].samples =
          SamplePool.data() + w * std::size_t{made.batchBlocks} * DecodedSamplesPerBlock;
    }
    return made;
  }();
  return layout;
}

bool AcceptableBlockFile(std::uint64_t size, std::uint32_t firstHeaderWord) {
  // An empty file holds no block and no header word to test, so it is refused rather than turned
  // into a WAVE file without samples.
  if (size == 0 || size % BlockBytes != 0) return false;
  if ((firstHeaderWord & FirstHeaderUpperHalf) != 0) return false;
  // Refused rather than written with wrapped size fields.
  return size / BlockBytes <= MaxBlockCount;
}

// Decodes blockCount blocks from the start of input into output after its header. Blocks carry
// their own predictor and index, so batches are independent and are decoded on as many threads
// as there are processors; the baton only puts the writes in file order.
void DecodeAllBlocks(const TFileStream& input, std::uint64_t blockCount, const TFileStream& output) {
  const std::uint32_t batchBlocks = Layout().batchBlocks;
  const std::uint64_t batchCount = (blockCount + batchBlocks - 1) / batchBlocks;
  BatchRunner::Run(batchCount, ChosenWorkerCount(), 0,
                   [&](BatchRunner& runner, std::uint64_t batch, unsigned worker) {
    WorkerArea& area = Layout().areas[worker];
    const std::uint64_t firstBlock = batch * batchBlocks;
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(blockCount - firstBlock, batchBlocks));
    if (blocks > area.prefaultedBlocks) {
      // The areas are reused, so each page is faulted in once per process; this asks for the
      // pages a batch needs in one call rather than taking a fault on each.
      PrefaultMemory(area.blocks, std::size_t{blocks} * BlockBytes);
      PrefaultMemory(area.samples, std::size_t{blocks} * DecodedBlockBytes);
      area.prefaultedBlocks = blocks;
    }
    const std::uint32_t wanted = blocks * BlockBytes;
    const std::uint32_t delivered = input.ReadAt(firstBlock * BlockBytes, area.blocks, wanted);
    // A file that shrank during the conversion delivers less; the missing bytes decode as zero,
    // never as what an earlier batch or file left in the area.
    std::fill(area.blocks + delivered, area.blocks + wanted, std::uint8_t{0});
    DecodeBlocks(ChosenKernelPath(), area.blocks, blocks, area.samples);
    // Written while this batch holds the baton: the output grows in file order and the threads
    // never contend for the file's write lock.
    runner.AwaitBaton(batch);
    output.WriteAt(WaveHeaderSize + firstBlock * DecodedBlockBytes, area.samples,
                   blocks * DecodedBlockBytes);
    runner.PassBaton(batch, 0);
  });
}

}  // namespace

void DecodeFile(const FoundFile& found) {
  TFileStream input(found.path, FileMode::OpenRead);

  std::array<std::uint8_t, HeaderWordBytes> firstWord{};
  input.Read(firstWord.data(), HeaderWordBytes);
  const std::uint64_t inputSize = input.Size();
  if (!AcceptableBlockFile(inputSize, LoadU32LE(firstWord.data()))) {
    EndLine(BadBlockFile);
    input.Release();
    return;
  }

  // Two matches can map to one output name (a.ima and a.IMA): the second would replace an output
  // of this very run, so it is skipped with a reason of its own.
  const std::string outputName = ChangeFileExt(found.name, Text(ExtDecodeMono));
  if (OutputWrittenThisRun(outputName)) {
    EndLine(OutputTaken);
    input.Release();
    return;
  }
  TFileStream output(outputName, FileMode::Create);

  // The block count is the one that passed the size tests, so a file that grows meanwhile cannot
  // push the output past the header's size fields. The header goes in last, in front.
  DecodeAllBlocks(input, inputSize / BlockBytes, output);

  // The size fields describe the output as it stands, not as the loop expected it to be; the
  // block limit above keeps that size within 32 bits.
  WaveHeaderBytes header{};
  FillWaveHeader(header, static_cast<std::uint32_t>(output.Size()));
  output.Seek(0, SeekOrigin::Begin);
  output.Write(header.data(), WaveHeaderSize);
  output.Release();

  EndLine(DoneText);
  input.Release();
}
