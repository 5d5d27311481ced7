// The search encoder on arbitrary samples at any level: its blocks must be standard blocks (the
// first at step index 0, every header the piece's first frame and an index of 0..88 with bits
// 24..31 clear), the same on every kernel path and however the pieces are cut into block calls.
// The first bytes choose the channel count, the level, the kernel and a cut.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "adpcm_block.h"
#include "common/ByteOrder.h"

namespace {

std::vector<std::uint8_t> Encode(int channels, const std::vector<std::int16_t>& pcm,
                                 std::size_t firstPieces, const adpcm_block_options& options) {
  const auto ch = static_cast<std::size_t>(channels);
  const std::size_t pieces = pcm.size() / (64 * ch);
  const std::size_t blockBytes = adpcm_block_block_bytes(channels);
  std::vector<std::uint8_t> blocks(pieces * blockBytes);
  std::uint8_t index[2] = {0, 0};
  for (const auto& [from, count] : {std::pair{std::size_t{0}, firstPieces},
                                   std::pair{firstPieces, pieces - firstPieces}}) {
    if (adpcm_block_encode(channels, pcm.data() + from * 64 * ch, count * 64,
                           blocks.data() + from * blockBytes, count * blockBytes, nullptr, index,
                           &options) != ADPCM_BLOCK_OK) {
      std::abort();
    }
  }
  return blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const int channels = provider.ConsumeBool() ? 2 : 1;
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.quality = provider.ConsumeIntegralInRange<int>(1, ADPCM_BLOCK_QUALITY_MAX);
  const int kernel =
      provider.ConsumeIntegralInRange<int>(ADPCM_BLOCK_KERNEL_SCALAR, ADPCM_BLOCK_KERNEL_NEON);
  const auto cut = provider.ConsumeIntegral<std::uint8_t>();
  const std::vector<std::uint8_t> bytes = provider.ConsumeRemainingBytes<std::uint8_t>();
  const auto ch = static_cast<std::size_t>(channels);
  const std::size_t pieces = bytes.size() / (128 * ch);
  if (pieces == 0) return 0;
  std::vector<std::int16_t> pcm(pieces * 64 * ch);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    pcm[i] = static_cast<std::int16_t>(adpcm::LoadU16LE(bytes.data() + 2 * i));
  }

  const std::vector<std::uint8_t> whole = Encode(channels, pcm, pieces, options);
  if (Encode(channels, pcm, cut % (pieces + 1), options) != whole) std::abort();
  adpcm_block_options path = options;
  path.kernel = kernel;
  if (Encode(channels, pcm, pieces, path) != whole) std::abort();

  const std::size_t blockBytes = adpcm_block_block_bytes(channels);
  for (std::size_t b = 0; b < pieces; ++b) {
    for (std::size_t c = 0; c < ch; ++c) {
      const std::uint32_t header = adpcm::LoadU32LE(whole.data() + b * blockBytes + 4 * c);
      if (header >> 24 != 0 || (header >> 16 & 0xFF) > 88) std::abort();
      if (b == 0 && header >> 16 != 0) std::abort();
      if (static_cast<std::int16_t>(header & 0xFFFF) != pcm[b * 64 * ch + c]) std::abort();
    }
  }
  return 0;
}
