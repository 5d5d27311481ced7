#include "file_encoder/FileEncoder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>

#include "block_encoder/EncodeBatch.h"
#include "block_search/BlockSearch.h"
#include "common/AdpcmFormat.h"
#include "parallel/BatchRunner.h"
#include "parallel/WorkerAreas.h"

namespace adpcm {

// File bytes become samples by reading them straight into the int16 sample area.
static_assert(std::endian::native == std::endian::little,
              "the sample area is filled with little-endian file bytes as they are");

namespace {

// A guessed batch whose settling coded more than this share of it again counts as a failed
// guess: the next batches then wait for the true indices instead (2 after the first failure,
// doubling while guesses go on failing, at most MaxUnguessedBatches), so input on which guesses
// never pay costs what coding it on one thread costs.
constexpr std::uint32_t GuessFailDivisor = 16;
constexpr std::uint64_t MaxUnguessedBatches = 64;

// The step indices handed from batch to batch: channel 0 in bits 0..7, channel 1 in 8..15.
std::uint32_t PackIndices(const EncoderBatchState& state) {
  return static_cast<std::uint32_t>(state.stepIndex0) | static_cast<std::uint32_t>(state.stepIndex1)
                                                            << 8;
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
//
// Each thread's area holds EnteringGuessBlocks pieces, which a guessed batch codes first to find
// its starting indices, then the batch's pieces; and the batch's blocks. In stereo that is 1 MiB
// of PCM and 288 KiB of blocks in all (half in mono), for a file of any size: one read and one
// write per batch instead of per block, and segments long enough for every lane of the batch
// encoder to recover from its guess (shorter batches need more fix-up).
class BlockFileEncoder {
 public:
  BlockFileEncoder(std::int32_t channels, const TFileStream& input, const WaveLayout& layout,
                   const TFileStream& output, const CodingSettings& settings)
      : channels_(channels),
        pieceSize_(static_cast<std::uint32_t>(PieceSizeFor(channels))),
        blockSize_(static_cast<std::uint32_t>(BlockSizeFor(channels))),
        input_(input),
        output_(output),
        dataPosition_(layout.dataPosition),
        dataSize_(layout.dataSize),
        blockCount_(layout.dataSize / pieceSize_ + (layout.dataSize % pieceSize_ != 0 ? 1 : 0)),
        kernel_(settings.kernel),
        quality_(settings.quality),
        workers_(CodingWorkerCount(settings.workers)),
        batchBlocks_(BatchPiecesFor(workers_)),
        batchCount_((blockCount_ + batchBlocks_ - 1) / batchBlocks_),
        areas_(static_cast<unsigned>(std::min<std::uint64_t>(workers_, batchCount_)),
               std::min(batchBlocks_, blockCount_), EnteringGuessBlocks,
               std::size_t{FramesPerPiece} * static_cast<std::size_t>(channels), blockSize_) {}

  void Run() {
    // Both step indices start at 0 and run on from block to block through the whole file.
    BatchRunner::Run(batchCount_, workers_, 0,
                     [this](BatchRunner& runner, std::uint64_t batch, unsigned worker) {
                       CodeBatch(runner, batch, worker);
                     });
  }

 private:
  void CodeBatch(BatchRunner& runner, std::uint64_t batch, unsigned worker) {
    if (quality_ > 0) {
      SearchBatch(runner, batch, worker);
      return;
    }
    const std::uint64_t firstBlock = batch * batchBlocks_;
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(batchBlocks_, blockCount_ - firstBlock));
    const bool guess =
        workers_ > 1 && batch > 0 && batch >= unguessedUntil_.load(std::memory_order_relaxed);
    const std::uint32_t guessBlocks = guess ? EnteringGuessBlocks : 0;
    areas_.Prefault(worker, blocks);
    std::int16_t* const area = areas_.Input(worker);
    std::uint8_t* const out = areas_.Output(worker);
    ReadPieces(firstBlock - guessBlocks, guessBlocks + blocks, area);
    const std::int16_t* const pcm = area + std::size_t{guessBlocks} * pieceSize_ / BytesPerSample;
    EncoderBatchState& state = states_[worker];

    if (!guess) {
      UnpackIndices(runner.AwaitBaton(batch), state.stepIndex0, state.stepIndex1);
      EncodeBlocks(kernel_, pcm, blocks, channels_, out, state);
    } else {
      GuessEnteringIndices(area, channels_, state.stepIndex0, state.stepIndex1);
      EncodeBlocks(kernel_, pcm, blocks, channels_, out, state);
      std::int32_t trueIndex0 = 0;
      std::int32_t trueIndex1 = 0;
      UnpackIndices(runner.AwaitBaton(batch), trueIndex0, trueIndex1);
      const std::size_t recoded = SettleBatch(pcm, blocks, channels_, out, trueIndex0, trueIndex1,
                                              state.stepIndex0, state.stepIndex1);
      NoteGuess(batch, recoded * GuessFailDivisor > blocks);
    }
    // Written while this batch holds the baton: the output grows in file order, as one thread
    // would write it, and the threads never contend for the file's write lock.
    output_.WriteAt(firstBlock * blockSize_, out, blocks * blockSize_);
    runner.PassBaton(batch, PackIndices(state));
  }

  // A searched batch needs nothing of the one before it: only the file's first block has a fixed
  // start, 0, and the baton only keeps the writes in file order.
  void SearchBatch(BatchRunner& runner, std::uint64_t batch, unsigned worker) {
    const std::uint64_t firstBlock = batch * batchBlocks_;
    const auto blocks =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(batchBlocks_, blockCount_ - firstBlock));
    areas_.Prefault(worker, blocks);
    std::int16_t* const pcm = areas_.Input(worker);
    std::uint8_t* const out = areas_.Output(worker);
    ReadPieces(firstBlock, blocks, pcm);
    const std::int32_t start = batch == 0 ? 0 : search::FreeStart;
    search::SearchBlocks(kernel_, quality_, pcm, blocks, channels_, out, start, start);
    const std::uint32_t baton = runner.AwaitBaton(batch);
    output_.WriteAt(firstBlock * blockSize_, out, blocks * blockSize_);
    runner.PassBaton(batch, baton);
  }

  // The pieces follow one another from the data position. The reads take only the "data" body:
  // the bytes of a chunk that follows (a "LIST" after the data, say) are never taken as samples,
  // so a short last piece always ends in zeros. What the file does not deliver (its end comes
  // first) stays zero; read errors raise.
  void ReadPieces(std::uint64_t firstPiece, std::uint32_t pieces, std::int16_t* area) const {
    auto* const bytes = reinterpret_cast<std::uint8_t*>(area);
    const std::uint64_t start = firstPiece * pieceSize_;
    const std::uint32_t span = pieces * pieceSize_;
    const auto wanted =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(span, dataSize_ - start));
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

  const std::int32_t channels_;
  const std::uint32_t pieceSize_;  // PCM bytes per block: 64 frames
  const std::uint32_t blockSize_;  // ADPCM bytes written per piece
  const TFileStream& input_;
  const TFileStream& output_;
  const std::uint64_t dataPosition_;
  const std::uint32_t dataSize_;
  const std::uint32_t blockCount_;
  const KernelPath kernel_;
  const std::int32_t quality_;
  const unsigned workers_;
  const std::uint32_t batchBlocks_;
  const std::uint64_t batchCount_;
  WorkerAreas<std::int16_t, std::uint8_t> areas_;
  std::array<EncoderBatchState, MaxCodingWorkers> states_{};  // each thread's, from index 0
  std::atomic<std::uint64_t> unguessedUntil_{0};
  std::atomic<std::uint32_t> failedGuesses_{0};
};

}  // namespace

WaveFileEncoder::WaveFileEncoder(const std::string& inputPath, std::int32_t channels)
    : input_(inputPath, FileMode::OpenRead),
      channels_(channels),
      layout_(CheckWaveFile(input_, channels)) {}

void WaveFileEncoder::EncodeTo(const std::string& outputPath, const CodingSettings& settings) {
  TFileStream output(outputPath, FileMode::Create);
  BlockFileEncoder(channels_, input_, layout_, output, settings).Run();
  output.Release();
}

WaveCheck EncodeWaveFile(const std::string& inputPath, const std::string& outputPath,
                         std::int32_t channels, const CodingSettings& settings) {
  WaveFileEncoder encoder(inputPath, channels);
  if (encoder.Check() == WaveCheck::Accepted) encoder.EncodeTo(outputPath, settings);
  return encoder.Check();
}

}  // namespace adpcm
