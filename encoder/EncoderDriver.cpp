#include "encoder/EncoderDriver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <string>

#include "common/ByteOrder.h"
#include "block_encoder/EncodeBatch.h"
#include "frame/KernelChoice.h"
#include "parallel/BatchRunner.h"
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

// The threads that code a file share one static pool of PoolBlocks pieces and their blocks, in
// equal parts: a batch is 4096 pieces on one thread, 2048 on two, 1024 on four. That is one read
// and one write per batch instead of per block, and segments long enough for every lane of the
// batch encoder to recover from its guess (shorter batches need more fix-up). Memory stays the
// same whatever the file's size and the number of threads: 1 MiB of PCM in stereo (512 KiB in
// mono) and 288 KiB (144 KiB) of blocks, reused for every batch and file and touched only as far
// as used.
constexpr std::uint32_t PoolBlocks = 4096;
constexpr std::size_t MaxPieceSamples = std::size_t{FramesPerPiece} * 2;
std::array<std::int16_t, (PoolBlocks + MaxCodingWorkers * EnteringGuessBlocks) * MaxPieceSamples>
    PcmPool;
std::array<std::uint8_t, std::size_t{PoolBlocks} * StereoBlockSize> BlockPool;

struct WorkerArea {
  // EnteringGuessBlocks pieces, which a guessed batch codes first to find its starting indices,
  // then the batch's pieces; and the batch's blocks.
  std::int16_t* pcm = nullptr;
  std::uint8_t* blocks = nullptr;
  EncoderBatchState state;
  // How far the PCM and block areas are already present: the same program (one channel count)
  // runs for the whole process.
  std::size_t prefaultedPcmBytes = 0;
  std::size_t prefaultedBlockBytes = 0;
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
      made.areas[w].pcm =
          PcmPool.data() + w * (std::size_t{made.batchBlocks} + EnteringGuessBlocks) * MaxPieceSamples;
      made.areas[w].blocks = BlockPool.data() + w * std::size_t{made.batchBlocks} * StereoBlockSize;
    }
    return made;
  }();
  return layout;
}

static_assert(MonoEncoderConfig.pieceSize == FramesPerPiece * BytesPerSample &&
              StereoEncoderConfig.pieceSize == MaxPieceSamples * BytesPerSample &&
              StereoEncoderConfig.blockSize == StereoBlockSize);

// A guessed batch whose settling coded more than this share of it again counts as a failed
// guess: the next batches then wait for the true indices instead (2 after the first failure,
// doubling while guesses go on failing, at most MaxUnguessedBatches), so input on which guesses
// never pay costs what coding it on one thread costs.
constexpr std::uint32_t GuessFailDivisor = 16;
constexpr std::uint64_t MaxUnguessedBatches = 64;

// The step indices handed from batch to batch: channel 0 in bits 0..7, channel 1 in 8..15.
std::uint32_t PackIndices(const EncoderBatchState& state) {
  return static_cast<std::uint32_t>(state.stepIndex0) |
         static_cast<std::uint32_t>(state.stepIndex1) << 8;
}
void UnpackIndices(std::uint32_t packed, std::int32_t& stepIndex0, std::int32_t& stepIndex1) {
  stepIndex0 = static_cast<std::int32_t>(packed & 0xFF);
  stepIndex1 = static_cast<std::int32_t>(packed >> 8 & 0xFF);
}

// One file's blocks, coded a batch at a time. With one thread the batches follow one another,
// each from the indices the last one ended with. With more, a thread codes its batch from
// indices guessed from the pieces just before it while the batch before is still being coded
// elsewhere, and settles it (SettleBatch) when that batch hands over the true indices; on real
// audio that recodes a few blocks at most.
class BlockFileEncoder {
 public:
  BlockFileEncoder(const EncoderConfig& config, const TFileStream& input, const WaveLayout& layout,
                   const TFileStream& output)
      : config_(config),
        input_(input),
        output_(output),
        dataPosition_(layout.dataPosition),
        dataSize_(layout.dataSize),
        blockCount_(layout.dataSize / config.pieceSize +
                    (layout.dataSize % config.pieceSize != 0 ? 1 : 0)),
        workers_(ChosenWorkerCount()),
        batchBlocks_(Layout().batchBlocks) {}

  void Run() {
    for (WorkerArea& area : Layout().areas) area.state = EncoderBatchState{};
    const std::uint64_t batchCount = (blockCount_ + batchBlocks_ - 1) / batchBlocks_;
    // Both step indices start at 0 and run on from block to block through the whole file.
    BatchRunner::Run(batchCount, workers_, 0,
                     [this](BatchRunner& runner, std::uint64_t batch, unsigned worker) {
                       CodeBatch(runner, batch, Layout().areas[worker]);
                     });
  }

 private:
  void CodeBatch(BatchRunner& runner, std::uint64_t batch, WorkerArea& area) {
    const std::uint64_t firstBlock = batch * batchBlocks_;
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(batchBlocks_, blockCount_ - firstBlock));
    const bool guess =
        workers_ > 1 && batch > 0 && batch >= unguessedUntil_.load(std::memory_order_relaxed);
    const std::uint32_t guessBlocks = guess ? EnteringGuessBlocks : 0;
    Prefault(area, std::size_t{EnteringGuessBlocks} + blocks);
    ReadPieces(firstBlock - guessBlocks, guessBlocks + blocks, area);
    const std::int16_t* const pcm =
        area.pcm + std::size_t{guessBlocks} * config_.pieceSize / BytesPerSample;
    EncoderBatchState& state = area.state;

    if (!guess) {
      UnpackIndices(runner.AwaitBaton(batch), state.stepIndex0, state.stepIndex1);
      EncodeBlocks(ChosenKernelPath(), pcm, blocks, config_.channels, area.blocks, state);
    } else {
      GuessEnteringIndices(area.pcm, config_.channels, state.stepIndex0, state.stepIndex1);
      EncodeBlocks(ChosenKernelPath(), pcm, blocks, config_.channels, area.blocks, state);
      std::int32_t trueIndex0 = 0;
      std::int32_t trueIndex1 = 0;
      UnpackIndices(runner.AwaitBaton(batch), trueIndex0, trueIndex1);
      const std::size_t recoded =
          SettleBatch(pcm, blocks, config_.channels, area.blocks, trueIndex0, trueIndex1,
                      state.stepIndex0, state.stepIndex1);
      NoteGuess(batch, recoded * GuessFailDivisor > blocks);
    }
    // Written while this batch holds the baton: the output grows in file order, as one thread
    // would write it, and the threads never contend for the file's write lock.
    output_.WriteAt(firstBlock * config_.blockSize, area.blocks, blocks * config_.blockSize);
    runner.PassBaton(batch, PackIndices(state));
  }

  // The areas are static and reused, so each page is faulted in once per process; this asks for
  // the pages a batch needs in one call rather than taking a fault on each.
  void Prefault(WorkerArea& area, std::size_t pieces) const {
    const std::size_t pcmBytes = pieces * config_.pieceSize;
    const std::size_t blockBytes = pieces * config_.blockSize;
    if (pcmBytes > area.prefaultedPcmBytes) {
      PrefaultMemory(area.pcm, pcmBytes);
      area.prefaultedPcmBytes = pcmBytes;
    }
    if (blockBytes > area.prefaultedBlockBytes) {
      PrefaultMemory(area.blocks, blockBytes);
      area.prefaultedBlockBytes = blockBytes;
    }
  }

  // The pieces follow one another from the data position. The reads take only the "data" body:
  // the bytes of a chunk that follows (a "LIST" after the data, say) are never taken as samples,
  // so a short last piece always ends in zeros. What the file does not deliver (its end comes
  // first) stays zero; read errors raise.
  void ReadPieces(std::uint64_t firstPiece, std::uint32_t pieces, WorkerArea& area) const {
    auto* const bytes = reinterpret_cast<std::uint8_t*>(area.pcm);
    const std::uint64_t start = firstPiece * config_.pieceSize;
    const std::uint32_t span = pieces * config_.pieceSize;
    const auto wanted = static_cast<std::uint32_t>(std::min<std::uint64_t>(span, dataSize_ - start));
    const std::uint32_t delivered = input_.ReadAt(dataPosition_ + start, bytes, wanted);
    std::fill(bytes + delivered, bytes + span, std::uint8_t{0});
  }

  void NoteGuess(std::uint64_t batch, bool failed) {
    if (!failed) {
      failedGuesses_.store(0, std::memory_order_relaxed);
      return;
    }
    const std::uint32_t failures = failedGuesses_.fetch_add(1, std::memory_order_relaxed) + 1;
    const std::uint64_t unguessed =
        std::min<std::uint64_t>(MaxUnguessedBatches, std::uint64_t{1} << std::min(failures, 6u));
    unguessedUntil_.store(batch + 1 + unguessed, std::memory_order_relaxed);
  }

  const EncoderConfig& config_;
  const TFileStream& input_;
  const TFileStream& output_;
  const std::uint64_t dataPosition_;
  const std::uint32_t dataSize_;
  const std::uint32_t blockCount_;
  const unsigned workers_;
  const std::uint32_t batchBlocks_;
  std::atomic<std::uint64_t> unguessedUntil_{0};
  std::atomic<std::uint32_t> failedGuesses_{0};
};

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
  BlockFileEncoder(config, input, layout, output).Run();
  output.Release();
  ConsoleWrite(Text(DoneText));
  ConsoleLineEnd();
}

void EncodeMonoFile(const FoundFile& found) { EncodeFile(MonoEncoderConfig, found); }
void EncodeStereoFile(const FoundFile& found) { EncodeFile(StereoEncoderConfig, found); }
