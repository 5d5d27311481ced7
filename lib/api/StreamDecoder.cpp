// The stream decoder: block bytes in any split to PCM bytes in any amounts.
//
// The input is gathered into whole blocks in a buffer of BatchBlocks blocks; every call decodes
// the whole blocks it has gathered in one batch into the decoder's own sample buffer, turns them
// into file byte order there and hands out what the caller's output has room for. Blocks are
// decoded each on its own, so neither the split of the input nor the size of a batch can change
// a sample.
//
// Invariant between calls: fewer than one block of input is held (staged_ < blockBytes_), and
// input is taken only while no sample is waiting for room.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "StreamBuffers.h"
#include "StreamCalls.h"
#include "adpcm_block.h"
#include "common/AdpcmFormat.h"
#include "file_decoder/FrameDecode.h"

namespace adpcm::library {
namespace {

// 18 KiB of stereo blocks and 64 KiB of samples (half that in mono).
constexpr std::size_t BatchBlocks = 256;
constexpr auto BlockFrames = static_cast<std::size_t>(FramesPerPiece);

}  // namespace

class StreamDecoder {
 public:
  StreamDecoder(std::int32_t channels, const Settings& settings)
      : channels_(channels),
        path_(settings.kernel),
        blockBytes_(static_cast<std::size_t>(BlockSizeFor(channels))),
        blocks_(std::make_unique_for_overwrite<std::uint8_t[]>(BatchBlocks * blockBytes_)),
        pcm_(std::make_unique_for_overwrite<std::int16_t[]>(BatchBlocks * BlockFrames *
                                                            static_cast<std::size_t>(channels))) {}

  adpcm_block_error Write(adpcm_block_in& in, adpcm_block_out& out) {
    if (ending_) return ADPCM_BLOCK_ERROR_CALL_ORDER;
    const auto* src = static_cast<const std::uint8_t*>(in.src);
    for (;;) {
      pending_.Drain(out);
      if (!pending_.Empty() || in.pos == in.size) return ADPCM_BLOCK_OK;
      const std::size_t take = std::min(in.size - in.pos, BatchBlocks * blockBytes_ - staged_);
      std::memcpy(blocks_.get() + staged_, src + in.pos, take);
      staged_ += take;
      in.pos += take;
      DecodeWholeBlocks(out);
    }
  }

  adpcm_block_error Flush(adpcm_block_out& out, std::size_t& remaining) {
    if (!ending_) {
      ending_ = true;
      // The only bytes held at a flush are those of a block the input ended inside; a block file
      // cannot end there, so it is reported once and dropped.
      if (staged_ > 0) {
        staged_ = 0;
        return ADPCM_BLOCK_ERROR_PARTIAL_BLOCK;
      }
    }
    pending_.Drain(out);
    remaining = pending_.Left();
    return ADPCM_BLOCK_OK;
  }

  void Reset() {
    staged_ = 0;
    pending_.Clear();
    ending_ = false;
  }

 private:
  // Decodes the whole blocks held and queues their samples; the bytes of a partial block move to
  // the front. Called only while the queue is empty.
  void DecodeWholeBlocks(adpcm_block_out& out) {
    const std::size_t count = staged_ / blockBytes_;
    if (count == 0) return;
    const std::size_t samples = count * BlockFrames * static_cast<std::size_t>(channels_);
    DecodeFrames(path_, channels_, blocks_.get(), count, pcm_.get());
    SwapToOrFromLittleEndian(pcm_.get(), samples);
    pending_.Hold(reinterpret_cast<const std::uint8_t*>(pcm_.get()),
                  samples * sizeof(std::int16_t));
    pending_.Drain(out);
    const std::size_t decoded = count * blockBytes_;
    std::memmove(blocks_.get(), blocks_.get() + decoded, staged_ - decoded);
    staged_ -= decoded;
  }

  const std::int32_t channels_;
  const KernelPath path_;
  const std::size_t blockBytes_;
  std::unique_ptr<std::uint8_t[]> blocks_;  // input bytes until they are decoded
  std::unique_ptr<std::int16_t[]> pcm_;     // decoded samples, in file byte order once queued
  std::size_t staged_ = 0;                  // bytes of blocks_ in use
  OutputQueue pending_;
  bool ending_ = false;  // the flush has begun
};

}  // namespace adpcm::library

struct adpcm_block_decoder {
  adpcm::library::StreamDecoder coder;
};

extern "C" {

adpcm_block_error adpcm_block_decoder_create(int channels, const adpcm_block_options* options,
                                             adpcm_block_decoder** decoder) {
  return adpcm::library::CreateStream(channels, options, decoder);
}

void adpcm_block_decoder_free(adpcm_block_decoder* decoder) { delete decoder; }

adpcm_block_error adpcm_block_decoder_write(adpcm_block_decoder* decoder, adpcm_block_in* in,
                                            adpcm_block_out* out) {
  return adpcm::library::WriteStream(decoder, in, out);
}

adpcm_block_error adpcm_block_decoder_flush(adpcm_block_decoder* decoder, adpcm_block_out* out,
                                            size_t* remaining) {
  return adpcm::library::FlushStream(decoder, out, remaining);
}

adpcm_block_error adpcm_block_decoder_reset(adpcm_block_decoder* decoder) {
  return adpcm::library::ResetStream(decoder);
}

}  // extern "C"
