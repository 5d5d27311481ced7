// The version the header and the library report, against the project version the build passes
// in, and the error texts.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <set>
#include <string>

#include "adpcm_block.h"

namespace adpcm {

namespace {

TEST(LibraryVersion, HeaderAndLibraryAgreeWithTheProjectVersion) {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned patch = 0;
  ASSERT_EQ(std::sscanf(SUITE_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  EXPECT_EQ(ADPCM_BLOCK_VERSION_MAJOR, major);
  EXPECT_EQ(ADPCM_BLOCK_VERSION_MINOR, minor);
  EXPECT_EQ(ADPCM_BLOCK_VERSION_PATCH, patch);
  EXPECT_EQ(ADPCM_BLOCK_VERSION_NUMBER, major * 10000 + minor * 100 + patch);
  EXPECT_STREQ(ADPCM_BLOCK_VERSION_STRING, SUITE_PROJECT_VERSION);
  EXPECT_EQ(adpcm_block_version(), ADPCM_BLOCK_VERSION_NUMBER);
  EXPECT_STREQ(adpcm_block_version_string(), SUITE_PROJECT_VERSION);
}

TEST(LibraryVersion, IsOnePointThree) {
  EXPECT_EQ(ADPCM_BLOCK_VERSION_NUMBER, 10404);
  EXPECT_STREQ(adpcm_block_version_string(), "1.4.4");
}

// Every code has its own text; the numbers are fixed for good, so they are spelled out here.
TEST(LibraryErrors, EveryCodeHasItsOwnTextAndItsFixedNumber) {
  const struct {
    adpcm_block_error code;
    int number;
  } codes[] = {
      {ADPCM_BLOCK_OK, 0},
      {ADPCM_BLOCK_ERROR_NULL_POINTER, 1},
      {ADPCM_BLOCK_ERROR_CHANNELS, 2},
      {ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL, 3},
      {ADPCM_BLOCK_ERROR_STEP_INDEX, 4},
      {ADPCM_BLOCK_ERROR_OPTION, 5},
      {ADPCM_BLOCK_ERROR_OUT_OF_MEMORY, 6},
      {ADPCM_BLOCK_ERROR_CALL_ORDER, 7},
      {ADPCM_BLOCK_ERROR_PARTIAL_BLOCK, 8},
      {ADPCM_BLOCK_ERROR_PARTIAL_PIECE, 9},
      {ADPCM_BLOCK_ERROR_BUFFER_POSITION, 10},
      {ADPCM_BLOCK_ERROR_INTERNAL, 11},
      {ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT, 100},
      {ADPCM_BLOCK_ERROR_NOT_WAVE, 101},
      {ADPCM_BLOCK_ERROR_WAVE_FORMAT, 102},
      {ADPCM_BLOCK_ERROR_NO_DATA_CHUNK, 103},
      {ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE, 104},
      {ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT, 105},
      {ADPCM_BLOCK_ERROR_READ, 106},
      {ADPCM_BLOCK_ERROR_WRITE, 107},
      {ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE, 108},
      {ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT, 109},
  };
  const std::string unknown = adpcm_block_strerror(static_cast<adpcm_block_error>(12));
  std::set<std::string> texts;
  for (const auto& c : codes) {
    EXPECT_EQ(static_cast<int>(c.code), c.number);
    const char* text = adpcm_block_strerror(c.code);
    ASSERT_NE(text, nullptr) << c.number;
    EXPECT_NE(std::string(text), "") << c.number;
    EXPECT_NE(std::string(text), unknown) << c.number;
    EXPECT_TRUE(texts.insert(text).second) << c.number << " repeats " << text;
  }
}

TEST(LibraryErrors, AValueThatIsNoCodeGetsTheFixedText) {
  // Values beyond 127 and below 0 cannot be held by this enum in C++; the C caller test passes
  // them.
  for (const int value : {12, 13, 50, 99, 110, 127}) {
    const char* text = adpcm_block_strerror(static_cast<adpcm_block_error>(value));
    ASSERT_NE(text, nullptr) << value;
    EXPECT_STREQ(text, "unknown error code") << value;
  }
}

}  // namespace

}  // namespace adpcm
