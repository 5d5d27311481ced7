// The 46-byte header that decode_mono writes, against bytes written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "file_decoder/FileDecoder.h"
#include "file_decoder/WaveHeader.h"

namespace adpcm {

namespace {

struct HeaderCase {
  std::uint32_t fileSize;
  std::vector<std::uint8_t> riffSize;  // bytes 4..7: file size - 8
  std::vector<std::uint8_t> dataSize;  // bytes 42..45: file size - 46
};

TEST(WaveHeader, MatchesTheFixedLayout) {
  const std::vector<HeaderCase> cases = {
      {46, {38, 0, 0, 0}, {0, 0, 0, 0}},                              // no block
      {174, {0xA6, 0, 0, 0}, {0x80, 0, 0, 0}},                        // one block: 166 and 128
      {46 + 128 * 1000, {0x26, 0xF4, 0x01, 0}, {0x00, 0xF4, 0x01, 0}},  // 128038 and 128000
      {0xFFFFFFAE, {0xA6, 0xFF, 0xFF, 0xFF}, {0x80, 0xFF, 0xFF, 0xFF}},  // the most blocks allowed
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.fileSize);
    std::vector<std::uint8_t> expected = {
        'R', 'I', 'F', 'F',  //
        0, 0, 0, 0,          // size - 8, filled below
        'W', 'A', 'V', 'E',  //
        'f', 'm', 't', ' ',  //
        18, 0, 0, 0,         // the format body is 18 bytes: PCM's 16 and the extension size
        1, 0,                // PCM
        1, 0,                // one channel
        0x44, 0xAC, 0, 0,    // 44100 samples per second
        0x88, 0x58, 1, 0,    // 88200 bytes per second
        2, 0,                // bytes per frame
        16, 0,               // bits per sample
        0, 0,                // no format extension
        'd', 'a', 't', 'a',  //
        0, 0, 0, 0,          // size - 46, filled below
    };
    std::copy(c.riffSize.begin(), c.riffSize.end(), expected.begin() + 4);
    std::copy(c.dataSize.begin(), c.dataSize.end(), expected.begin() + 42);
    WaveHeaderBytes header;
    header.fill(0xEE);
    FillWaveHeader(header, c.fileSize, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(header.begin(), header.end()), expected);
  }
}

TEST(WaveHeader, BlockLimitIsTheLastCountThatFitsTheSizeFields) {
  // 46 + 128 * 33554431 = 4294967214 fits in 32 bits; one block more, 4294967342, does not.
  EXPECT_EQ(MaxBlockCount, 33554431u);
}

}  // namespace

}  // namespace adpcm
