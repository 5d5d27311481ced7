// A create whose allocation fails gives ADPCM_BLOCK_ERROR_OUT_OF_MEMORY and a NULL object rather
// than letting std::bad_alloc out into a C caller, and a file call says so in its report too. This
// program replaces the global operator new with one that can be told to fail, which is why it is a
// program of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>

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

// A file call whose allocation fails writes "Out of memory", the programs' words, into the report
// as it does every failure's message, and leaves no output. The report starts with other text, so
// a call that left it alone is seen. Regression: the report kept its old text.
TEST(LibraryOutOfMemory, AFileCallThatCannotAllocateSaysSoInItsReport) {
  namespace fs = std::filesystem;
  const fs::path dir =
      fs::temp_directory_path() / ("adpcm-oom-" + std::to_string(std::random_device()()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A mono WAVE file of one piece of silence: "fmt " of 16 bytes, then 128 bytes of data.
  const std::uint8_t header[44] = {'R', 'I', 'F', 'F', 36 + 128, 0, 0, 0, 'W', 'A', 'V', 'E',
                                   'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                   0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0, 2, 0, 16, 0,
                                   'd', 'a', 't', 'a', 128, 0, 0, 0};
  {
    std::ofstream wave(dir / "in.wav", std::ios::binary);
    wave.write(reinterpret_cast<const char*>(header), sizeof header);
    const char silence[128] = {};
    wave.write(silence, sizeof silence);
  }
  const std::string in = (dir / "in.wav").string();
  const std::string out = (dir / "out.ima").string();
  char message[64] = "an older message";
  adpcm_block_file_report report;
  ASSERT_EQ(adpcm_block_file_report_init(&report, message, sizeof message), ADPCM_BLOCK_OK);
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.workers = 1;  // every allocation on this thread, where the failure is set

  allocationsBeforeFailure = 0;
  const adpcm_block_error failed =
      adpcm_block_encode_file(in.c_str(), out.c_str(), 1, &options, &report);
  allocationsBeforeFailure = -1;
  EXPECT_EQ(failed, ADPCM_BLOCK_ERROR_OUT_OF_MEMORY);
  EXPECT_STREQ(message, "Out of memory");
  EXPECT_FALSE(fs::exists(out));

  // The control: with memory the same call succeeds and leaves the message alone.
  std::strcpy(message, "an older message");
  EXPECT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), 1, &options, &report),
            ADPCM_BLOCK_OK);
  EXPECT_STREQ(message, "an older message");
  EXPECT_EQ(fs::file_size(out), 36u);
  fs::remove_all(dir);
}

}  // namespace
