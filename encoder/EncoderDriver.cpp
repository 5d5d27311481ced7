#include "encoder/EncoderDriver.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <string>

#include "common/ByteOrder.h"
#include "block_encoder/EncodeBatch.h"
#include "frame/KernelChoice.h"
#include "platform/Console.h"
#include "platform/FileStream.h"
#include "platform/Platform.h"

// File bytes become samples by reading them straight into the int16 sample area.
static_assert(std::endian::native == std::endian::little,
              "the sample area is filled with little-endian file bytes as they are");

namespace {

// RIFF structures, little-endian; identifiers are four bytes compared exactly, case included.
inline constexpr std::uint32_t IdSize = 4;
inline constexpr std::uint32_t RiffHeaderSize = 12;
inline constexpr std::uint32_t RiffIdOffset = 0;
inline constexpr std::uint32_t RiffSizeOffset = 4;
inline constexpr std::uint32_t RiffFormOffset = 8;
inline constexpr std::uint32_t ChunkHeaderSize = 8;
inline constexpr std::uint32_t ChunkIdOffset = 0;
inline constexpr std::uint32_t ChunkSizeOffset = 4;
inline constexpr std::uint32_t ListTypeSize = 4;
// A RIFF count of this or less ends the walk: no chunk header with a body can follow.
inline constexpr std::uint32_t WalkEndCount = 16;

// The first 16 bytes of a "fmt " body: all that is looked at, whatever the chunk's size.
inline constexpr std::uint32_t FormatChunkSize = 16;
inline constexpr std::uint32_t FormatTagOffset = 0;
inline constexpr std::uint32_t ChannelCountOffset = 2;
inline constexpr std::uint32_t SampleRateOffset = 4;
inline constexpr std::uint32_t BitsPerSampleOffset = 14;
inline constexpr std::uint16_t PcmFormatTag = 1;

static_assert(RiffHeaderSize == RiffFormOffset + IdSize && ChunkHeaderSize == ChunkSizeOffset + 4);
static_assert(BitsPerSampleOffset + 2 == FormatChunkSize);

bool HasId(const std::uint8_t* field, const char (&id)[IdSize + 1]) {
  return std::memcmp(field, id, IdSize) == 0;
}

// Pieces read, coded and written per batch: one read and one write per 4096 blocks instead of
// per block, and segments long enough for every lane of the batch encoder to recover from its
// guess (shorter batches need more fix-up). Memory stays the same whatever the file's size:
// static areas of 512 KiB of PCM in mono (1 MiB in stereo) and 144 KiB (288 KiB) of blocks,
// reused for every batch and file and touched only as far as used. Reading, coding and writing
// one after another on one core measured faster than reading ahead on a second thread: the
// samples are coded while the read has just brought them into this core's cache.
constexpr std::uint32_t BatchBlocks = 4096;
std::array<std::int16_t, std::size_t{BatchBlocks} * FramesPerPiece * 2> PcmArea;
std::array<std::uint8_t, std::size_t{BatchBlocks} * StereoBlockSize> BlockArea;

static_assert(MonoEncoderConfig.pieceSize == FramesPerPiece * BytesPerSample &&
              StereoEncoderConfig.pieceSize == 2 * FramesPerPiece * BytesPerSample);
static_assert(PcmArea.size() * BytesPerSample == std::size_t{BatchBlocks} * StereoEncoderConfig.pieceSize &&
              BlockArea.size() == std::size_t{BatchBlocks} * StereoEncoderConfig.blockSize);

}  // namespace

WaveLayout CheckWaveFile(TFileStream& input, std::int32_t channels) {
  constexpr WaveLayout NotWaveLayout{WaveCheck::NotWave, 0, 0};
  constexpr WaveLayout BadLayout{WaveCheck::BadWaveFormat, 0, 0};

  std::uint8_t riff[RiffHeaderSize];
  if (input.Read(riff, RiffHeaderSize) != RiffHeaderSize || !HasId(riff + RiffIdOffset, "RIFF") ||
      !HasId(riff + RiffFormOffset, "WAVE")) {
    return NotWaveLayout;
  }

  std::uint8_t format[FormatChunkSize] = {};
  std::uint64_t dataPosition = 0;  // 0: no "data" chunk seen (a body never starts before 20)
  std::uint32_t dataSize = 0;
  // Counts down the RIFF content not yet walked, and deliberately wraps modulo 2^32: a RIFF
  // size 1 to 4 bytes short of the content still ends the walk after the last chunk; one 5 or
  // more short either wraps there and sends the walk on past the end of the file, or stops it
  // before the data, and both reject the file. A size up to 12 bytes too large leaves at most
  // 16 after the last chunk and ends the walk cleanly.
  std::uint32_t riffCount = LoadU32LE(riff + RiffSizeOffset);

  while (riffCount > WalkEndCount) {
    std::uint8_t header[ChunkHeaderSize];
    if (input.Read(header, ChunkHeaderSize) != ChunkHeaderSize) return BadLayout;
    riffCount -= ChunkHeaderSize;
    // A "LIST" is entered rather than skipped: its type is passed over and its first sub-chunk
    // takes its place; the sub-chunks after it then come up as ordinary chunks. The list's own
    // size is never used. A list nested directly inside is not entered again, only skipped.
    if (HasId(header + ChunkIdOffset, "LIST")) {
      input.Seek(ListTypeSize, SeekOrigin::Current);
      if (input.Read(header, ChunkHeaderSize) != ChunkHeaderSize) return BadLayout;
      riffCount -= ListTypeSize + ChunkHeaderSize;
    }
    const std::uint32_t size = LoadU32LE(header + ChunkSizeOffset);
    riffCount -= size;

    // The body end is computed in 64 bits, so a size near 4 GiB lands past the end of the file
    // (where the next header read fails) instead of wrapping back onto a header already walked.
    // No pad byte is passed over after an odd size.
    const std::uint64_t bodyStart = input.Position();
    const std::uint64_t bodyEnd = bodyStart + size;
    if (HasId(header + ChunkIdOffset, "fmt ")) {
      // Always 16 bytes: a shorter "fmt " lends the next chunk's first bytes to the copy, and
      // the seek below moves back to its real end.
      if (input.Read(format, FormatChunkSize) != FormatChunkSize) return BadLayout;
    } else if (HasId(header + ChunkIdOffset, "data")) {
      // A later "data" chunk replaces an earlier one. The 32-bit fields limit sizes, not
      // positions: a body that starts beyond 4 GiB (after a large "JUNK" chunk, say) is read
      // where it really is.
      dataPosition = bodyStart;
      dataSize = size;
    }
    input.Seek(static_cast<std::int64_t>(bodyEnd), SeekOrigin::Begin);
  }

  // Byte rate and block alignment are derived values and deliberately not checked.
  const bool accepted = dataPosition != 0 && dataSize != 0 &&
                        LoadU16LE(format + FormatTagOffset) == PcmFormatTag &&
                        LoadU16LE(format + ChannelCountOffset) == channels &&
                        LoadU32LE(format + SampleRateOffset) == SampleRate &&
                        LoadU16LE(format + BitsPerSampleOffset) == BitsPerSample;
  if (!accepted) return BadLayout;
  return WaveLayout{WaveCheck::Accepted, dataPosition, dataSize};
}

void EncodeFile(const EncoderConfig& config, const FoundFile& found) {
  // found.path is where the search found the file; the output goes to the current directory.
  // The input is released when this returns, after the result text: in every outcome it is the
  // last file closed.
  TFileStream input(found.path, FileMode::OpenRead);
  const WaveLayout layout = CheckWaveFile(input, config.channels);
  if (layout.check != WaveCheck::Accepted) {
    ConsoleWrite(Text(layout.check == WaveCheck::NotWave ? NotWave : BadWaveFormat));
    ConsoleLineEnd();
    return;
  }

  // Two matches can map to one output name (a.wav and a.WAV): the second would replace an
  // output of this very run, so it is skipped with a reason of its own.
  const std::string outputName = ChangeFileExt(found.name, Text(config.extension));
  if (OutputWrittenThisRun(outputName)) {
    ConsoleWrite(Text(OutputTaken));
    ConsoleLineEnd();
    return;
  }
  TFileStream output(outputName, FileMode::Create);
  input.Seek(static_cast<std::int64_t>(layout.dataPosition), SeekOrigin::Begin);
  // Both step indices start at 0 and run on from block to block through the whole file.
  EncoderBatchState state;
  std::uint32_t blocksLeft =
      layout.dataSize / config.pieceSize + (layout.dataSize % config.pieceSize != 0 ? 1 : 0);

  // The pieces follow one another from the data position, many at a time. The reads take only
  // the "data" body: the bytes of a chunk that follows (a "LIST" after the data, say) are never
  // taken as samples, so a short last piece always ends in zeros. What the file does not deliver
  // (its end comes first) stays zero; read and write errors raise.
  auto* const pcmBytes = reinterpret_cast<std::uint8_t*>(PcmArea.data());
  std::uint32_t dataLeft = layout.dataSize;
  while (blocksLeft > 0) {
    const std::uint32_t blocks = std::min(blocksLeft, BatchBlocks);
    const std::uint32_t batchBytes = blocks * config.pieceSize;
    const std::uint32_t wanted = std::min(dataLeft, batchBytes);
    const std::uint32_t delivered = input.Read(pcmBytes, wanted);
    std::fill(pcmBytes + delivered, pcmBytes + batchBytes, std::uint8_t{0});
    dataLeft -= wanted;
    EncodeBlocks(ChosenKernelPath(), PcmArea.data(), blocks, config.channels, BlockArea.data(),
                 state);
    output.Write(BlockArea.data(), blocks * config.blockSize);
    blocksLeft -= blocks;
  }
  output.Release();
  ConsoleWrite(Text(DoneText));
  ConsoleLineEnd();
}

void EncodeMonoFile(const FoundFile& found) { EncodeFile(MonoEncoderConfig, found); }
void EncodeStereoFile(const FoundFile& found) { EncodeFile(StereoEncoderConfig, found); }
