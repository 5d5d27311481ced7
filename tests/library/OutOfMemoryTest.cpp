// A create whose allocation fails gives ADPCM_BLOCK_ERROR_OUT_OF_MEMORY and a NULL object rather
// than letting std::bad_alloc out into a C caller. This program replaces the global operator new
// with one that can be told to fail, which is why it is a program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>

#include "adpcm_block.h"

namespace {

// Allocations left before the next one fails; negative: never fail.
thread_local long allocationsBeforeFailure = -1;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

// Arrays too: a sanitizer's run-time supplies its own operator new[] that would not come here.
void* operator new[](std::size_t size) { return operator new(size); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Fails the first, then each later, allocation a create makes: the object itself and each of its
// buffers. A control run without failure shows that the allocations counted are really made.
TEST(LibraryOutOfMemory, ACreateThatCannotAllocateSaysSo) {
  int marker = 0;  // a pointer a failed create must overwrite
  for (const int channels : {1, 2}) {
    for (long skip = 0; skip < 3; ++skip) {
      adpcm_block_encoder* encoder = reinterpret_cast<adpcm_block_encoder*>(&marker);
      allocationsBeforeFailure = skip;
      const adpcm_block_error encoderResult =
          adpcm_block_encoder_create(channels, nullptr, &encoder);
      allocationsBeforeFailure = -1;
      EXPECT_EQ(encoderResult, ADPCM_BLOCK_ERROR_OUT_OF_MEMORY) << skip;
      EXPECT_EQ(encoder, nullptr);

      adpcm_block_decoder* decoder = reinterpret_cast<adpcm_block_decoder*>(&marker);
      allocationsBeforeFailure = skip;
      const adpcm_block_error decoderResult =
          adpcm_block_decoder_create(channels, nullptr, &decoder);
      allocationsBeforeFailure = -1;
      EXPECT_EQ(decoderResult, ADPCM_BLOCK_ERROR_OUT_OF_MEMORY) << skip;
      EXPECT_EQ(decoder, nullptr);
    }
    adpcm_block_encoder* encoder = nullptr;
    allocationsBeforeFailure = 3;
    EXPECT_EQ(adpcm_block_encoder_create(channels, nullptr, &encoder), ADPCM_BLOCK_OK);
    allocationsBeforeFailure = -1;
    adpcm_block_encoder_free(encoder);
    adpcm_block_decoder* decoder = nullptr;
    allocationsBeforeFailure = 3;
    EXPECT_EQ(adpcm_block_decoder_create(channels, nullptr, &decoder), ADPCM_BLOCK_OK);
    allocationsBeforeFailure = -1;
    adpcm_block_decoder_free(decoder);
  }
}

// The block calls allocate nothing: they work with every allocation failing.
TEST(LibraryOutOfMemory, TheBlockCallsNeedNoMemory) {
  std::int16_t pcm[2 * 64 * 40] = {};
  for (std::size_t i = 0; i < std::size(pcm); ++i) pcm[i] = static_cast<std::int16_t>(i * 37);
  std::uint8_t blocks[72 * 40];
  std::uint8_t index[2] = {0, 0};
  allocationsBeforeFailure = 0;
  const adpcm_block_error encoded =
      adpcm_block_encode(2, pcm, 64 * 40, blocks, sizeof blocks, nullptr, index, nullptr);
  const adpcm_block_error decoded =
      adpcm_block_decode(2, blocks, sizeof blocks, pcm, 64 * 40, nullptr, nullptr);
  allocationsBeforeFailure = -1;
  EXPECT_EQ(encoded, ADPCM_BLOCK_OK);
  EXPECT_EQ(decoded, ADPCM_BLOCK_OK);
}

}  // namespace
