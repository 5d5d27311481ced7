// Decodes arbitrary blocks once in one call and once in random pieces, and requires the same
// samples and the same end position: a resumed decode must not depend on where it was cut.
// The one-call samples must also equal the shared plain reference decoder's, so that a decode that
// is wrong the same way however it is cut still fails. The trailing bytes of an input choose the
// block size and the seed of the cuts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "block_decoder/BlockDecoder.h"
#include "tests/support/ReferenceDecoder.h"

using namespace adpcm;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider provider(data, size);
  const std::uint32_t blockSize = 4 * provider.ConsumeIntegralInRange<std::uint32_t>(2, 33);
  std::uint32_t cuts = provider.ConsumeIntegral<std::uint32_t>() | 1;
  std::vector<std::uint8_t> bytes = provider.ConsumeRemainingBytes<std::uint8_t>();
  const auto blocks = static_cast<std::uint32_t>(bytes.size() / blockSize);
  if (blocks == 0) return 0;
  // Exactly the blocks, so a read past the input area is caught by the address sanitizer.
  std::vector<std::uint32_t> words(blocks * blockSize / 4);
  std::memcpy(words.data(), bytes.data(), blocks * blockSize);
  const std::uint32_t outTotal = 2 * blocks * (1 + 2 * (blockSize - 4));

  std::vector<std::int16_t> once(outTotal / 2);
  DecoderState state{};
  state.BlockSize = blockSize;
  std::int16_t* outPos = once.data();
  const std::uint32_t* inPos = words.data();
  DecodeBlock(outPos, inPos, outTotal, blocks * blockSize, state);
  if (outPos != once.data() + once.size() || inPos != words.data() + words.size()) std::abort();
  // Whole blocks with room for all their samples: 1 + 2 * (blockSize - 4) per block, as the
  // reference gives them.
  bytes.resize(blocks * blockSize);
  if (ReferenceDecodeMono(bytes, blockSize) != once) std::abort();

  std::vector<std::int16_t> pieces(once.size());
  state = DecoderState{};
  state.BlockSize = blockSize;
  outPos = pieces.data();
  inPos = words.data();
  auto next = [&cuts](std::uint32_t bound) {  // xorshift32: a cut from 0 to bound
    cuts ^= cuts << 13;
    cuts ^= cuts >> 17;
    cuts ^= cuts << 5;
    return cuts % (bound + 1);
  };
  for (;;) {
    const auto outLeft = static_cast<std::uint32_t>(pieces.data() + pieces.size() - outPos);
    const auto inLeft = static_cast<std::uint32_t>(words.data() + words.size() - inPos);
    if (outLeft == 0 || (inLeft == 0 && state.NibblesLeft == 0)) break;
    std::uint32_t outBytes = 2 * next(outLeft);
    std::uint32_t inBytes = 4 * next(inLeft);
    // What the decoder asks of a caller: a word when none is being decoded, and room for the
    // header sample when a block begins.
    if (state.NibblesLeft == 0 && inBytes == 0) inBytes = 4;
    if (state.NibblesLeft == 0 && state.BytesLeft == 0 && outBytes == 0) outBytes = 2;
    DecodeBlock(outPos, inPos, outBytes, inBytes, state);
  }
  if (pieces != once || inPos != words.data() + words.size()) std::abort();
  return 0;
}
