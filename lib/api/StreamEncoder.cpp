// The stream encoder: PCM bytes in any split to block bytes in any amounts.
//
// The input is gathered in a buffer of BatchPieces pieces. When it is full, its pieces are coded
// in one batch, straight into the caller's output when that has room for all of them, else into
// the encoder's own block buffer, which later calls drain; the flush codes what is left. The
// batch encoder gives the bytes of the serial encoder however a stream is cut into batches, so
// the output cannot depend on how the input was split.
//
// Invariant between calls: the buffer is not full (staged_ < StageCapacity()) until the flush,
// and input is taken only while no block is waiting for room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "StreamBuffers.h"
#include "StreamCalls.h"
#include "adpcm_block.h"
#include "block_encoder/EncodeBatch.h"
#include "block_search/BlockSearch.h"
#include "common/AdpcmFormat.h"

namespace adpcm::library {
namespace {

// The batch the programs code on one thread: 1 MiB of stereo PCM and 288 KiB of blocks (half that
// in mono). The lane encoder splits a batch into one segment per lane, and each segment starts
// from a guessed step index that a short fix-up repairs; batches of a few hundred pieces spend
// a quarter of their time on that (measured with bench/library_bench), batches of 4096 pieces
// code as fast as the kernel on a whole file. Pages are touched only as far as a stream uses them.
constexpr std::size_t BatchPieces = 4096;

}  // namespace

class StreamEncoder {
 public:
  StreamEncoder(std::int32_t channels, const Settings& settings)
      : channels_(channels),
        path_(settings.kernel),
        quality_(settings.quality),
        pieceBytes_(static_cast<std::size_t>(PieceSizeFor(channels))),
        blockBytes_(static_cast<std::size_t>(BlockSizeFor(channels))),
        pcm_(
            std::make_unique_for_overwrite<std::int16_t[]>(StageCapacity() / sizeof(std::int16_t))),
        blocks_(std::make_unique_for_overwrite<std::uint8_t[]>(BatchPieces * blockBytes_)) {}

  adpcm_block_error Write(adpcm_block_in& in, adpcm_block_out& out) {
    if (ending_) return ADPCM_BLOCK_ERROR_CALL_ORDER;
    const auto* src = static_cast<const std::uint8_t*>(in.src);
    for (;;) {
      pending_.Drain(out);
      if (!pending_.Empty() || in.pos == in.size) return ADPCM_BLOCK_OK;
      // Takes all the input, or as much as fills the buffer, whose pieces are then coded.
      const std::size_t take = std::min(in.size - in.pos, StageCapacity() - staged_);
      std::memcpy(Staged() + staged_, src + in.pos, take);
      staged_ += take;
      in.pos += take;
      if (staged_ == StageCapacity()) CodeHeld(out);
    }
  }

  adpcm_block_error Flush(adpcm_block_out& out, std::size_t& remaining) {
    ending_ = true;
    pending_.Drain(out);
    // A short last piece is completed with zero bytes, as the programs complete one that the
    // data chunk ends inside: a missing half of a sample or frame is silence too.
    if (pending_.Empty() && staged_ > 0) {
      const std::size_t padded = (staged_ + pieceBytes_ - 1) / pieceBytes_ * pieceBytes_;
      std::memset(Staged() + staged_, 0, padded - staged_);
      staged_ = padded;
      CodeHeld(out);
      pending_.Drain(out);
    }
    remaining = pending_.Left() + (staged_ + pieceBytes_ - 1) / pieceBytes_ * blockBytes_;
    return ADPCM_BLOCK_OK;
  }

  void Reset() {
    staged_ = 0;
    pending_.Clear();
    state_ = EncoderBatchState{};
    searchStarted_ = false;
    ending_ = false;
  }

 private:
  std::uint8_t* Staged() { return reinterpret_cast<std::uint8_t*>(pcm_.get()); }
  std::size_t StageCapacity() const { return BatchPieces * pieceBytes_; }

  // Codes all the pieces held, which are whole: the buffer is full, or the flush has completed
  // the last piece. Called only while the queue is empty.
  void CodeHeld(adpcm_block_out& out) {
    const std::size_t pieces = staged_ / pieceBytes_;
    const std::size_t bytes = pieces * blockBytes_;
    SwapToOrFromLittleEndian(pcm_.get(), staged_ / sizeof(std::int16_t));
    if (RoomIn(out) >= bytes) {
      Code(pieces, static_cast<std::uint8_t*>(out.dst) + out.pos);
      out.pos += bytes;
    } else {
      Code(pieces, blocks_.get());
      pending_.Hold(blocks_.get(), bytes);
    }
    staged_ = 0;
  }

  void Code(std::size_t pieces, std::uint8_t* blocks) {
    if (quality_ == 0) {
      EncodeBlocks(path_, pcm_.get(), pieces, channels_, blocks, state_);
      return;
    }
    // Only the stream's first block has its start fixed, at 0.
    const std::int32_t start = searchStarted_ ? search::FreeStart : 0;
    search::SearchBlocks(path_, quality_, pcm_.get(), pieces, channels_, blocks, start, start);
    searchStarted_ = true;
  }

  const std::int32_t channels_;
  const KernelPath path_;
  const std::int32_t quality_;
  const std::size_t pieceBytes_;
  const std::size_t blockBytes_;
  std::unique_ptr<std::int16_t[]> pcm_;  // input bytes in file order until they are coded
  std::unique_ptr<std::uint8_t[]> blocks_;
  std::size_t staged_ = 0;  // bytes of pcm_ in use
  OutputQueue pending_;
  EncoderBatchState state_;     // both step indices start at 0
  bool searchStarted_ = false;  // a search has coded the stream's first block
  bool ending_ = false;         // the flush has begun
};

}  // namespace adpcm::library

struct adpcm_block_encoder {
  adpcm::library::StreamEncoder coder;
};

extern "C" {

adpcm_block_error adpcm_block_encoder_create(int channels, const adpcm_block_options* options,
                                             adpcm_block_encoder** encoder) {
  return adpcm::library::CreateStream(channels, options, encoder);
}

void adpcm_block_encoder_free(adpcm_block_encoder* encoder) { delete encoder; }

adpcm_block_error adpcm_block_encoder_write(adpcm_block_encoder* encoder, adpcm_block_in* in,
                                            adpcm_block_out* out) {
  return adpcm::library::WriteStream(encoder, in, out);
}

adpcm_block_error adpcm_block_encoder_flush(adpcm_block_encoder* encoder, adpcm_block_out* out,
                                            size_t* remaining) {
  return adpcm::library::FlushStream(encoder, out, remaining);
}

adpcm_block_error adpcm_block_encoder_reset(adpcm_block_encoder* encoder) {
  return adpcm::library::ResetStream(encoder);
}

}  // extern "C"
