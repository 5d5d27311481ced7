// The library's stream objects on arbitrary bytes cut at random, against its one-call block calls
// and the serial coders: the encoder's blocks must be EncodeBlock's of the zero-padded input,
// and the decoder's bytes the reference decoder's samples of the whole blocks, however the input
// and output are cut. The last bytes of an input choose the channel count, the kernel and the
// seed of the cuts (FuzzedDataProvider takes numbers from the end); the rest is both the PCM and
// the blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "adpcm_block.h"
#include "common/ByteOrder.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TestSignals.h"

using namespace adpcm;

namespace {

// Runs bytes through a stream object in random cuts of input and output; aborts on any error.
template <class Object, class Write, class Flush>
std::vector<std::uint8_t> Stream(Object* object, Write write, Flush flush,
                                 const std::vector<std::uint8_t>& bytes,
                                 test_signals::Random& cuts) {
  std::vector<std::uint8_t> output;
  std::vector<std::uint8_t> buffer(4 * bytes.size() + 1024);
  adpcm_block_in in{bytes.data(), 0, 0};
  std::size_t remaining = 1;
  for (bool flushing = false; !flushing || remaining > 0;) {
    adpcm_block_out out{buffer.data(), 1 + cuts.Below(700), 0};
    if (in.pos < bytes.size()) {
      in.size = std::min(bytes.size(), in.pos + cuts.Below(900));
      if (write(object, &in, &out) != ADPCM_BLOCK_OK) std::abort();
    } else {
      flushing = true;
      if (flush(object, &out, &remaining) != ADPCM_BLOCK_OK) std::abort();
    }
    output.insert(output.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(out.pos));
  }
  return output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int channels = provider.ConsumeBool() ? 2 : 1;
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.kernel =
      provider.ConsumeIntegralInRange<int>(ADPCM_BLOCK_KERNEL_AUTO, ADPCM_BLOCK_KERNEL_NEON);
  test_signals::Random cuts(provider.ConsumeIntegral<std::uint32_t>());
  const std::vector<std::uint8_t> bytes = provider.ConsumeRemainingBytes<std::uint8_t>();
  const auto ch = static_cast<std::size_t>(channels);

  // Encoding: the padded samples in one call, and serially, equal the stream's blocks.
  const std::size_t pieceBytes = 128 * ch;
  std::vector<std::int16_t> pcm((bytes.size() + pieceBytes - 1) / pieceBytes * pieceBytes / 2, 0);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint16_t byte = bytes[i];
    pcm[i / 2] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[i / 2]) |
                                           (i % 2 ? byte << 8 : byte));
  }
  const std::size_t pieces = pcm.size() / (64 * ch);
  const auto reference = test_signals::EncodeReference(pcm.data(), pieces, channels, 0, 0);
  std::vector<std::uint8_t> once(reference.blocks.size());
  std::uint8_t index[2] = {0, 0};
  if (adpcm_block_encode(channels, pcm.data(), pieces * 64, once.data(), once.size(), nullptr,
                         index, &options) != ADPCM_BLOCK_OK ||
      once != reference.blocks) {
    std::abort();
  }
  adpcm_block_encoder* encoder = nullptr;
  if (adpcm_block_encoder_create(channels, &options, &encoder) != ADPCM_BLOCK_OK) std::abort();
  const auto streamed =
      Stream(encoder, adpcm_block_encoder_write, adpcm_block_encoder_flush, bytes, cuts);
  adpcm_block_encoder_free(encoder);
  if (streamed != once) std::abort();

  // Decoding the same bytes as whole blocks.
  const std::size_t blockBytes = adpcm_block_block_bytes(channels);
  const std::vector<std::uint8_t> blocks(
      bytes.begin(),
      bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / blockBytes * blockBytes));
  std::vector<std::uint8_t> expected;
  auto push = [&expected](std::int16_t sample) {
    expected.push_back(static_cast<std::uint8_t>(sample));
    expected.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(sample) >> 8));
  };
  if (channels == 1) {
    const auto samples = ReferenceDecodeMono(blocks, blockBytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      if (i % 65 < 64) push(samples[i]);
    }
  } else {
    const auto samples = ReferenceDecodeStereo(blocks);
    for (std::size_t i = 0; i < samples[0].size(); ++i) {
      if (i % 65 < 64) {
        push(samples[0][i]);
        push(samples[1][i]);
      }
    }
  }
  adpcm_block_decoder* decoder = nullptr;
  if (adpcm_block_decoder_create(channels, &options, &decoder) != ADPCM_BLOCK_OK) std::abort();
  const auto decoded =
      Stream(decoder, adpcm_block_decoder_write, adpcm_block_decoder_flush, blocks, cuts);
  adpcm_block_decoder_free(decoder);
  if (decoded != expected) std::abort();
  return 0;
}
