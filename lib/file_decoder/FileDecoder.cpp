#include "file_decoder/FileDecoder.h"

#include <algorithm>
#include <array>
#include <bit>

#include "common/ByteOrder.h"
#include "file_decoder/FrameDecode.h"
#include "parallel/BatchRunner.h"
#include "parallel/WorkerAreas.h"

namespace adpcm {

namespace {

// The samples go to the file as the decoder stores them, which is little-endian only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little);

// Bits 16..23 of a first block's header word are the step index, which is 0 at the start of
// every file; bits 24..31 are always clear in what the encoders write.
constexpr std::uint32_t FirstHeaderUpperHalf = 0xFFFF0000;
// The first block's header words of the widest file, one per channel.
using FirstWords = std::array<std::uint8_t, static_cast<std::size_t>(MaxChannels * HeaderWordBytes)>;

BlockFileCheck CheckBlockFile(
    std::uint64_t size, std::int32_t channels,
    const FirstWords& words) {
  const auto blockBytes = static_cast<std::uint64_t>(BlockSizeFor(channels));
  // An empty file holds no block and no header word to test, so it is refused rather than turned
  // into a WAVE file without samples.
  if (size == 0 || size % blockBytes != 0) return BlockFileCheck::NotBlockFile;
  for (std::int32_t c = 0; c < channels; ++c) {
    const std::uint32_t word = LoadU32LE(words.data() + c * HeaderWordBytes);
    if ((word & FirstHeaderUpperHalf) != 0) return BlockFileCheck::NotBlockFile;
  }
  // Refused rather than written with wrapped size fields.
  if (size / blockBytes > MaxBlockCountFor(channels)) return BlockFileCheck::OutputTooLarge;
  return BlockFileCheck::Accepted;
}

// Decodes blockCount blocks from the start of input into output after its header. Blocks carry
// their own predictor and index, so batches are independent and are decoded on as many threads
// as the settings give; the baton only puts the writes in file order. Each thread's area holds a
// batch's blocks and their samples: 144 KiB of blocks in and 512 KiB of samples out in all for
// mono, twice that for stereo, whatever the file's size and the number of threads.
void DecodeAllBlocks(const TFileStream& input, std::uint64_t blockCount, std::int32_t channels,
                     const TFileStream& output, const CodingSettings& settings) {
  const auto blockBytes = static_cast<std::uint32_t>(BlockSizeFor(channels));
  const std::uint32_t frameBlockBytes = DecodedBlockBytes * static_cast<std::uint32_t>(channels);
  const unsigned workers = CodingWorkerCount(settings.workers);
  const std::uint32_t batchBlocks = BatchPiecesFor(workers);
  const std::uint64_t batchCount = (blockCount + batchBlocks - 1) / batchBlocks;
  WorkerAreas<std::uint8_t, std::int16_t> areas(
      static_cast<unsigned>(std::min<std::uint64_t>(workers, batchCount)),
      std::min<std::uint64_t>(batchBlocks, blockCount), 0, blockBytes,
      std::size_t{DecodedSamplesPerBlock} * static_cast<std::size_t>(channels));
  BatchRunner::Run(
      batchCount, workers, 0, [&](BatchRunner& runner, std::uint64_t batch, unsigned worker) {
        const std::uint64_t firstBlock = batch * batchBlocks;
        const auto blocks = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(blockCount - firstBlock, batchBlocks));
        areas.Prefault(worker, blocks);
        std::uint8_t* const in = areas.Input(worker);
        std::int16_t* const samples = areas.Output(worker);
        const std::uint32_t wanted = blocks * blockBytes;
        const std::uint32_t delivered = input.ReadAt(firstBlock * blockBytes, in, wanted);
        // A file that shrank during the conversion delivers less; the missing bytes decode as zero,
        // never as what an earlier batch left in the area.
        std::fill(in + delivered, in + wanted, std::uint8_t{0});
        DecodeFrames(settings.kernel, channels, in, blocks, samples);
        // Written while this batch holds the baton: the output grows in file order and the threads
        // never contend for the file's write lock.
        runner.AwaitBaton(batch);
        output.WriteAt(WaveHeaderSize + firstBlock * frameBlockBytes, samples,
                       blocks * frameBlockBytes);
        runner.PassBaton(batch, 0);
      });
}

}  // namespace

BlockFileDecoder::BlockFileDecoder(const std::string& inputPath, std::int32_t channels)
    : input_(inputPath, FileMode::OpenRead), channels_(channels) {
  // A short file leaves the words it lacks zero; its size refuses it anyway.
  FirstWords firstWords{};
  input_.Read(firstWords.data(), static_cast<std::uint32_t>(channels * HeaderWordBytes));
  inputSize_ = input_.Size();
  check_ = CheckBlockFile(inputSize_, channels, firstWords);
}

void BlockFileDecoder::DecodeTo(const std::string& outputPath, const CodingSettings& settings) {
  TFileStream output(outputPath, FileMode::Create);

  // The block count is the one that passed the size tests, so a file that grows meanwhile cannot
  // push the output past the header's size fields. The header goes in last, in front.
  const auto blockBytes = static_cast<std::uint64_t>(BlockSizeFor(channels_));
  DecodeAllBlocks(input_, inputSize_ / blockBytes, channels_, output, settings);

  // The size fields describe the output as it stands, not as the loop expected it to be; the
  // block limit keeps that size within 32 bits.
  WaveHeaderBytes header{};
  FillWaveHeader(header, static_cast<std::uint32_t>(output.Size()),
                 static_cast<std::uint16_t>(channels_));
  output.Seek(0, SeekOrigin::Begin);
  output.Write(header.data(), WaveHeaderSize);
  output.Release();
}

BlockFileCheck DecodeBlockFile(const std::string& inputPath, const std::string& outputPath,
                               std::int32_t channels, const CodingSettings& settings) {
  BlockFileDecoder decoder(inputPath, channels);
  if (decoder.Check() == BlockFileCheck::Accepted) decoder.DecodeTo(outputPath, settings);
  return decoder.Check();
}

}  // namespace adpcm
