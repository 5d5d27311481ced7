#include "decoder/DecoderDriver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "common/ByteOrder.h"
#include "frame/TextTable.h"
#include "block_decoder/DecodeBatch.h"
#include "frame/KernelChoice.h"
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

// Blocks per batch: 144 KiB of blocks in, 512 KiB of samples out, through static areas reused for
// every batch and file. Reading, decoding and writing one after another on one core measured
// faster than reading ahead on a second thread: the blocks are decoded while the read has just
// brought them into this core's cache.
constexpr std::uint32_t BatchBlocks = 4096;
std::array<std::uint8_t, std::size_t{BatchBlocks} * BlockBytes> BlockArea;
std::array<std::int16_t, std::size_t{BatchBlocks} * DecodedSamplesPerBlock> SampleArea;
static_assert(DecodedSamplesPerBlock == BatchSamplesPerBlock);

bool AcceptableBlockFile(std::uint64_t size, std::uint32_t firstHeaderWord) {
  // An empty file holds no block and no header word to test, so it is refused rather than turned
  // into a WAVE file without samples.
  if (size == 0 || size % BlockBytes != 0) return false;
  if ((firstHeaderWord & FirstHeaderUpperHalf) != 0) return false;
  // Refused rather than written with wrapped size fields.
  return size / BlockBytes <= MaxBlockCount;
}

// Decodes blockCount blocks from input's position into output, a batch at a time.
void DecodeAllBlocks(TFileStream& input, std::uint64_t blockCount, TFileStream& output) {
  for (std::uint64_t blocksLeft = blockCount; blocksLeft > 0;) {
    const auto blocks = static_cast<std::uint32_t>(std::min<std::uint64_t>(blocksLeft, BatchBlocks));
    const std::uint32_t wanted = blocks * BlockBytes;
    const std::uint32_t delivered = input.Read(BlockArea.data(), wanted);
    // A file that shrank during the conversion delivers less; the missing bytes decode as zero,
    // never as what an earlier batch or file left in the area.
    std::fill(BlockArea.begin() + delivered, BlockArea.begin() + wanted, std::uint8_t{0});
    DecodeBlocks(ChosenKernelPath(), BlockArea.data(), blocks, SampleArea.data());
    output.Write(SampleArea.data(), blocks * DecodedBlockBytes);
    blocksLeft -= blocks;
  }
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
  input.Seek(0, SeekOrigin::Begin);

  // Two matches can map to one output name (a.ima and a.IMA): the second would replace an output
  // of this very run, so it is skipped with a reason of its own.
  const std::string outputName = ChangeFileExt(found.name, Text(ExtDecodeMono));
  if (OutputWrittenThisRun(outputName)) {
    EndLine(OutputTaken);
    input.Release();
    return;
  }
  TFileStream output(outputName, FileMode::Create);
  WaveHeaderBytes header{};
  output.Write(header.data(), WaveHeaderSize);

  // The block count is the one that passed the size tests, so a file that grows meanwhile cannot
  // push the output past the header's size fields.
  DecodeAllBlocks(input, inputSize / BlockBytes, output);

  // The size fields describe the output as it stands, not as the loop expected it to be; the
  // block limit above keeps that size within 32 bits.
  FillWaveHeader(header, static_cast<std::uint32_t>(output.Size()));
  output.Seek(0, SeekOrigin::Begin);
  output.Write(header.data(), WaveHeaderSize);
  output.Release();

  EndLine(DoneText);
  input.Release();
}
