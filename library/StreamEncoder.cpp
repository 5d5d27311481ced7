// The stream encoder: PCM bytes in any split to block bytes in any amounts.
//
// The input is gathered into whole pieces in a buffer of BatchPieces pieces, and every call codes
// the whole pieces it has gathered in one batch, straight into the caller's output when it has
// room for all of them, else into the encoder's own block buffer, which later calls drain. The
// batch encoder gives the bytes of the serial encoder however a stream is cut into batches, so
// the output cannot depend on how the input was split.
//
// Invariant between calls: fewer than one piece of input is held (staged_ < pieceBytes_), and
// input is taken only while no block is waiting for room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Boundary.h"
#include "Settings.h"
#include "StreamBuffers.h"
#include "adpcm_block.h"
#include "block_encoder/EncodeBatch.h"
#include "common/AdpcmFormat.h"

namespace adpcm_block::detail {
namespace {

// 64 KiB of stereo PCM and 18 KiB of blocks (half that in mono): long enough batches for the lane
// encoder to pay off, small enough to stay in the cache.
constexpr std::size_t BatchPieces = 256;

}  // namespace

class StreamEncoder {
 public:
  StreamEncoder(std::int32_t channels, KernelPath path)
      : channels_(channels),
        path_(path),
        pieceBytes_(static_cast<std::size_t>(PieceSizeFor(channels))),
        blockBytes_(static_cast<std::size_t>(BlockSizeFor(channels))),
        pcm_(BatchPieces * pieceBytes_ / sizeof(std::int16_t)),
        blocks_(BatchPieces * blockBytes_) {}

  adpcm_block_error Write(adpcm_block_in& in, adpcm_block_out& out) {
    if (ending_) return ADPCM_BLOCK_ERROR_CALL_ORDER;
    const auto* src = static_cast<const std::uint8_t*>(in.src);
    for (;;) {
      pending_.Drain(out);
      if (!pending_.Empty() || in.pos == in.size) return ADPCM_BLOCK_OK;
      // Takes either all the input or as much as fills the buffer; either way the whole pieces
      // are coded now.
      const std::size_t take = std::min(in.size - in.pos, StageCapacity() - staged_);
      std::memcpy(Staged() + staged_, src + in.pos, take);
      staged_ += take;
      in.pos += take;
      CodeWholePieces(out);
    }
  }

  adpcm_block_error Flush(adpcm_block_out& out, std::size_t& remaining) {
    ending_ = true;
    pending_.Drain(out);
    // A short last piece is completed with zero bytes, as the programs complete one that the
    // data chunk ends inside: a missing half of a sample or frame is silence too.
    if (pending_.Empty() && staged_ > 0) {
      std::memset(Staged() + staged_, 0, pieceBytes_ - staged_);
      staged_ = pieceBytes_;
      CodeWholePieces(out);
      pending_.Drain(out);
    }
    remaining = pending_.Left() + (staged_ > 0 ? blockBytes_ : 0);
    return ADPCM_BLOCK_OK;
  }

  void Reset() {
    staged_ = 0;
    pending_.Clear();
    state_ = EncoderBatchState{};
    ending_ = false;
  }

 private:
  std::uint8_t* Staged() { return reinterpret_cast<std::uint8_t*>(pcm_.data()); }
  std::size_t StageCapacity() const { return pcm_.size() * sizeof(std::int16_t); }

  // Codes the whole pieces held; the bytes of a partial piece move to the front. Called only
  // while the queue is empty.
  void CodeWholePieces(adpcm_block_out& out) {
    const std::size_t pieces = staged_ / pieceBytes_;
    if (pieces == 0) return;
    const std::size_t bytes = pieces * blockBytes_;
    SwapToOrFromLittleEndian(pcm_.data(), pieces * pieceBytes_ / sizeof(std::int16_t));
    if (RoomIn(out) >= bytes) {
      EncodeBlocks(path_, pcm_.data(), pieces, channels_,
                   static_cast<std::uint8_t*>(out.dst) + out.pos, state_);
      out.pos += bytes;
    } else {
      EncodeBlocks(path_, pcm_.data(), pieces, channels_, blocks_.data(), state_);
      pending_.Hold(blocks_.data(), bytes);
    }
    const std::size_t coded = pieces * pieceBytes_;
    std::memmove(Staged(), Staged() + coded, staged_ - coded);
    staged_ -= coded;
  }

  const std::int32_t channels_;
  const KernelPath path_;
  const std::size_t pieceBytes_;
  const std::size_t blockBytes_;
  std::vector<std::int16_t> pcm_;  // input bytes in file order until they are coded
  std::vector<std::uint8_t> blocks_;
  std::size_t staged_ = 0;  // bytes of pcm_ in use
  OutputQueue pending_;
  EncoderBatchState state_;  // both step indices start at 0
  bool ending_ = false;      // the flush has begun
};

}  // namespace adpcm_block::detail

struct adpcm_block_encoder {
  adpcm_block::detail::StreamEncoder coder;
};

namespace {

using adpcm_block::detail::CheckIn;
using adpcm_block::detail::CheckOut;
using adpcm_block::detail::Guarded;

}  // namespace

extern "C" {

adpcm_block_error adpcm_block_encoder_create(int channels, const adpcm_block_options* options,
                                             adpcm_block_encoder** encoder) {
  return Guarded([&] {
    if (encoder == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
    *encoder = nullptr;
    adpcm_block::detail::Settings settings;
    if (const adpcm_block_error e = adpcm_block::detail::ReadOptions(options, settings)) return e;
    if (!adpcm_block::detail::ValidChannels(channels)) return ADPCM_BLOCK_ERROR_CHANNELS;
    *encoder = new adpcm_block_encoder{{channels, settings.path}};
    return ADPCM_BLOCK_OK;
  });
}

void adpcm_block_encoder_free(adpcm_block_encoder* encoder) { delete encoder; }

adpcm_block_error adpcm_block_encoder_write(adpcm_block_encoder* encoder, adpcm_block_in* in,
                                            adpcm_block_out* out) {
  return Guarded([&] {
    if (encoder == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
    if (const adpcm_block_error e = CheckIn(in)) return e;
    if (const adpcm_block_error e = CheckOut(out)) return e;
    return encoder->coder.Write(*in, *out);
  });
}

adpcm_block_error adpcm_block_encoder_flush(adpcm_block_encoder* encoder, adpcm_block_out* out,
                                            size_t* remaining) {
  return Guarded([&] {
    if (encoder == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
    if (const adpcm_block_error e = CheckOut(out)) return e;
    std::size_t left = 0;
    const adpcm_block_error e = encoder->coder.Flush(*out, left);
    if (remaining != nullptr) *remaining = left;
    return e;
  });
}

adpcm_block_error adpcm_block_encoder_reset(adpcm_block_encoder* encoder) {
  if (encoder == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  encoder->coder.Reset();
  return ADPCM_BLOCK_OK;
}

}  // extern "C"
