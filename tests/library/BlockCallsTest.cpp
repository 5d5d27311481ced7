// The block calls through the C header: bytes against the serial encoder, samples against the
// reference decoder, on every kernel choice; hand-built blocks that pin the stereo layout; and a
// table of bad arguments, each of which must give its code and leave every output alone.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/TestBlocks.h"

namespace adpcm {

namespace {

using library_tests::AllKernels;
using library_tests::BlockFrames;
using library_tests::OptionsFor;
using library_tests::ReferenceFrames;
using library_tests::Signal;
using test_signals::Kind;

struct EncodeCase {
  const char* name;
  int channels;
  Kind kind;
  std::size_t pieces;
  std::uint8_t index0;
  std::uint8_t index1;
};

// Long enough that the lane encoder speculates and settles (hundreds of pieces), short ones that
// stay below a lane group, and start indices other than 0 as a later call of a stream has them.
const EncodeCase EncodeCases[] = {
    {"mono_mixed", 1, Kind::Mixed, 700, 0, 0},
    {"mono_sweep_from_40", 1, Kind::Sweep, 300, 40, 0},
    {"mono_noise_from_88", 1, Kind::WhiteNoise, 37, 88, 0},
    {"mono_one_piece", 1, Kind::Clipped, 1, 0, 0},
    {"mono_none", 1, Kind::Mixed, 0, 5, 0},
    {"stereo_mixed", 2, Kind::Mixed, 700, 0, 0},
    {"stereo_square_from_10_70", 2, Kind::FullScaleSquare, 130, 10, 70},
    {"stereo_random", 2, Kind::RandomInt16, 17, 88, 0},
    {"stereo_one_piece", 2, Kind::Sweep, 1, 3, 4},
};

TEST(LibraryEncode, MatchesTheSerialEncoderOnEveryKernel) {
  for (const EncodeCase& c : EncodeCases) {
    const auto pcm = Signal(c.kind, c.pieces, c.channels, 11);
    const auto ref =
        test_signals::EncodeReference(pcm.data(), c.pieces, c.channels, c.index0, c.index1);
    for (const adpcm_block_kernel kernel : AllKernels) {
      SCOPED_TRACE(std::string(c.name) + " kernel " + std::to_string(kernel));
      const adpcm_block_options options = OptionsFor(kernel);
      std::vector<std::uint8_t> blocks(ref.blocks.size() + 8, 0xEE);
      std::uint8_t index[2] = {c.index0, c.index1};
      std::size_t written = 12345;
      ASSERT_EQ(adpcm_block_encode(c.channels, pcm.data(),
                                   pcm.size() / static_cast<std::size_t>(c.channels), blocks.data(),
                                   blocks.size(), &written, index, &options),
                ADPCM_BLOCK_OK);
      EXPECT_EQ(written, ref.blocks.size());
      EXPECT_TRUE(std::equal(ref.blocks.begin(), ref.blocks.end(), blocks.begin()));
      for (std::size_t i = ref.blocks.size(); i < blocks.size(); ++i) EXPECT_EQ(blocks[i], 0xEE);
      EXPECT_EQ(index[0], ref.stepIndex0);
      // Mono leaves the second index alone.
      EXPECT_EQ(index[1], c.channels == 2 ? ref.stepIndex1 : c.index1);
    }
  }
}

// A stream cut into calls of any number of pieces, the step indices handed from call to call,
// gives the blocks of one call.
TEST(LibraryEncode, CallsCarryTheStepIndicesOn) {
  for (const int channels : {1, 2}) {
    const std::size_t pieces = 600;
    const auto pcm = Signal(Kind::Mixed, pieces, channels, 3);
    const auto ref = test_signals::EncodeReference(pcm.data(), pieces, channels, 0, 0);
    const std::size_t blockBytes = adpcm_block_block_bytes(channels);
    const std::size_t pieceSamples = BlockFrames * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> blocks(ref.blocks.size(), 0xEE);
    std::uint8_t index[2] = {0, 0};
    const std::size_t cuts[] = {1, 3, 7, 64, 2, 255, 1};
    std::size_t done = 0;
    for (std::size_t i = 0; done < pieces; ++i) {
      const std::size_t n = std::min(cuts[i % std::size(cuts)], pieces - done);
      std::size_t written = 0;
      ASSERT_EQ(adpcm_block_encode(channels, pcm.data() + done * pieceSamples, n * BlockFrames,
                                   blocks.data() + done * blockBytes, n * blockBytes, &written,
                                   index, nullptr),
                ADPCM_BLOCK_OK);
      ASSERT_EQ(written, n * blockBytes);
      done += n;
    }
    EXPECT_EQ(blocks, ref.blocks) << channels << " channels";
    EXPECT_EQ(index[0], ref.stepIndex0);
    if (channels == 2) {
      EXPECT_EQ(index[1], ref.stepIndex1);
    }
  }
}

// Worked by hand: a difference of 0 codes as 0, whose move at step index 0 is 7 >> 3 = 0 and whose
// index change of -1 stops at 0, so silence from index 0 is all-zero blocks and stays at index 0.
// A piece's first frame goes raw into the header words, left then right.
TEST(LibraryEncode, SilenceAndHeaderWordsWorkedByHand) {
  std::vector<std::int16_t> silence(3 * BlockFrames * 2, 0);
  std::vector<std::uint8_t> blocks(3 * 72, 0xEE);
  std::uint8_t index[2] = {0, 0};
  ASSERT_EQ(adpcm_block_encode(2, silence.data(), 3 * BlockFrames, blocks.data(), blocks.size(),
                               nullptr, index, nullptr),
            ADPCM_BLOCK_OK);
  EXPECT_EQ(blocks, std::vector<std::uint8_t>(3 * 72, 0));
  EXPECT_EQ(index[0], 0);
  EXPECT_EQ(index[1], 0);

  std::vector<std::int16_t> piece(BlockFrames * 2, 0);
  piece[0] = 1000;   // 0x03E8
  piece[1] = -1000;  // 0xFC18
  index[0] = 7;
  index[1] = 9;
  ASSERT_EQ(
      adpcm_block_encode(2, piece.data(), BlockFrames, blocks.data(), 72, nullptr, index, nullptr),
      ADPCM_BLOCK_OK);
  const std::uint8_t headers[8] = {0xE8, 0x03, 7, 0, 0x18, 0xFC, 9, 0};
  EXPECT_EQ(0, std::memcmp(blocks.data(), headers, sizeof headers));
}

std::vector<std::uint8_t> EncodedBlocksOf(Kind kind, std::size_t pieces, int channels) {
  return library_tests::ReferenceBlocks(Signal(kind, pieces, channels, 5), channels);
}

TEST(LibraryDecode, MatchesTheReferenceDecoderOnEveryKernel) {
  struct Case {
    const char* name;
    int channels;
    std::vector<std::uint8_t> blocks;
  };
  // Random blocks carry header indices above 88 and set bits 24..31; 70 stereo blocks cross the
  // scalar path's chunk of 32 and leave a tail on every vector path.
  const Case cases[] = {
      {"mono_mixed", 1, EncodedBlocksOf(Kind::Mixed, 300, 1)},
      {"mono_random", 1, RandomBlocks(133, 1)},
      {"mono_one", 1, RandomBlocks(1, 2)},
      {"mono_none", 1, {}},
      {"stereo_mixed", 2, EncodedBlocksOf(Kind::Mixed, 300, 2)},
      {"stereo_clipped", 2, EncodedBlocksOf(Kind::Clipped, 70, 2)},
      {"stereo_random", 2, RandomBlocks(2 * 97, 3)},
      {"stereo_one", 2, RandomBlocks(2, 4)},
  };
  for (const Case& c : cases) {
    const auto expected = ReferenceFrames(c.blocks, c.channels);
    for (const adpcm_block_kernel kernel : AllKernels) {
      SCOPED_TRACE(std::string(c.name) + " kernel " + std::to_string(kernel));
      const adpcm_block_options options = OptionsFor(kernel);
      const std::size_t frames = expected.size() / static_cast<std::size_t>(c.channels);
      std::vector<std::int16_t> pcm(expected.size() + 6, 0x5A5A);
      std::size_t written = 12345;
      ASSERT_EQ(
          adpcm_block_decode(c.channels, c.blocks.data(), c.blocks.size(), pcm.data(),
                             frames + 3 / static_cast<std::size_t>(c.channels), &written, &options),
          ADPCM_BLOCK_OK);
      EXPECT_EQ(written, frames);
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pcm.begin()));
      for (std::size_t i = expected.size(); i < pcm.size(); ++i) EXPECT_EQ(pcm[i], 0x5A5A);
    }
  }
}

// Built by hand: left starts at 100, right at -200, both at step index 0 (step 7); every left code
// is 1 and every right code 9. Code 1 adds 7 >> 3 + 7 >> 2 = 1 and code 9 subtracts it, and both
// keep the index at 0. The data words alternate left, right, so frame t is (100 + t, -200 - t);
// taking the words in any other order would mix 1s and 9s into one channel.
TEST(LibraryDecode, StereoWordsAlternateLeftRight) {
  std::vector<std::uint8_t> block = {0x64, 0x00, 0x00, 0x00, 0x38, 0xFF, 0x00, 0x00};
  for (int k = 0; k < 8; ++k) {
    block.insert(block.end(), 4, 0x11);
    block.insert(block.end(), 4, 0x99);
  }
  ASSERT_EQ(block.size(), 72u);
  std::vector<std::int16_t> pcm(2 * BlockFrames);
  ASSERT_EQ(
      adpcm_block_decode(2, block.data(), block.size(), pcm.data(), BlockFrames, nullptr, nullptr),
      ADPCM_BLOCK_OK);
  for (std::size_t t = 0; t < BlockFrames; ++t) {
    EXPECT_EQ(pcm[2 * t], 100 + static_cast<int>(t)) << "frame " << t;
    EXPECT_EQ(pcm[2 * t + 1], -200 - static_cast<int>(t)) << "frame " << t;
  }
}

// Blocks encoded by the library and decoded by it give the reference decoder's samples of the
// serial encoder's blocks: the two calls agree with the programs on both ends.
TEST(LibraryDecode, RoundTripThroughBothCalls) {
  for (const int channels : {1, 2}) {
    const auto pcm = Signal(Kind::Sweep, 50, channels, 9);
    const std::size_t frames = 50 * BlockFrames;
    std::vector<std::uint8_t> blocks(50 * adpcm_block_block_bytes(channels));
    std::uint8_t index[2] = {0, 0};
    ASSERT_EQ(adpcm_block_encode(channels, pcm.data(), frames, blocks.data(), blocks.size(),
                                 nullptr, index, nullptr),
              ADPCM_BLOCK_OK);
    std::vector<std::int16_t> decoded(pcm.size());
    ASSERT_EQ(adpcm_block_decode(channels, blocks.data(), blocks.size(), decoded.data(), frames,
                                 nullptr, nullptr),
              ADPCM_BLOCK_OK);
    EXPECT_EQ(decoded, ReferenceFrames(library_tests::ReferenceBlocks(pcm, channels), channels));
  }
}

TEST(LibraryBlockBytes, OnlyOneAndTwoChannelsHaveABlock) {
  const struct {
    int channels;
    std::size_t bytes;
  } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 36}, {2, 72}, {3, 0}, {8, 0}, {INT_MAX, 0}};
  for (const auto& c : cases) EXPECT_EQ(adpcm_block_block_bytes(c.channels), c.bytes) << c.channels;
}

// Every bad argument alone, on otherwise good calls. Outputs start filled with markers and must
// keep them: a failing call writes nothing.
TEST(LibraryBlockCalls, BadArgumentsGiveTheirCodeAndTouchNothing) {
  constexpr std::uint8_t Marker = 0xEE;
  constexpr std::size_t CountMarker = 777;
  std::vector<std::int16_t> pcm(2 * 2 * BlockFrames, 1234);
  const std::vector<std::uint8_t> goodBlocks = RandomBlocks(4, 8);  // two stereo, four mono
  std::vector<std::uint8_t> blocks(4 * 72, Marker);
  std::vector<std::int16_t> frames(4 * 2 * BlockFrames, 0x5A5A);
  std::size_t count = CountMarker;
  std::uint8_t index[2] = {12, 34};

  adpcm_block_options badSize = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  // Below the struct as first published, whose fields every version reads.
  badSize.size = offsetof(adpcm_block_options, workers) + sizeof(unsigned) - 1;
  adpcm_block_options zeroSize = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  zeroSize.size = 0;
  adpcm_block_options badKernel = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  badKernel.kernel = ADPCM_BLOCK_KERNEL_NEON + 1;  // the first value past the enum
  adpcm_block_options negativeKernel = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  negativeKernel.kernel = -1;
  adpcm_block_options manyWorkers = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  manyWorkers.workers = ADPCM_BLOCK_MAX_WORKERS + 1;

  auto encode = [&](int channels, const std::int16_t* in, std::size_t n, std::uint8_t* out,
                    std::size_t capacity, std::uint8_t* indices,
                    const adpcm_block_options* options) {
    return adpcm_block_encode(channels, in, n, out, capacity, &count, indices, options);
  };
  auto decode = [&](int channels, const std::uint8_t* in, std::size_t bytes, std::int16_t* out,
                    std::size_t capacity, const adpcm_block_options* options) {
    return adpcm_block_decode(channels, in, bytes, out, capacity, &count, options);
  };
  std::uint8_t highIndex0[2] = {89, 0};
  std::uint8_t highIndex1[2] = {0, 255};

  const struct {
    const char* name;
    std::function<adpcm_block_error()> call;
    adpcm_block_error expected;
  } cases[] = {
      {"encode channels 0",
       [&] { return encode(0, pcm.data(), 64, blocks.data(), 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"encode channels 3",
       [&] { return encode(3, pcm.data(), 64, blocks.data(), 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"encode channels -1",
       [&] { return encode(-1, pcm.data(), 64, blocks.data(), 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"encode pcm NULL",
       [&] { return encode(1, nullptr, 64, blocks.data(), 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encode blocks NULL",
       [&] { return encode(1, pcm.data(), 64, nullptr, 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encode step_index NULL",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, nullptr, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encode 63 frames",
       [&] { return encode(1, pcm.data(), 63, blocks.data(), 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_PARTIAL_PIECE},
      {"encode 65 frames",
       [&] { return encode(2, pcm.data(), 65, blocks.data(), 288, index, nullptr); },
       ADPCM_BLOCK_ERROR_PARTIAL_PIECE},
      {"encode mono into 35 bytes",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 35, index, nullptr); },
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL},
      {"encode 2 stereo pieces into 143 bytes",
       [&] { return encode(2, pcm.data(), 128, blocks.data(), 143, index, nullptr); },
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL},
      {"encode frames whose blocks would wrap size_t",
       [&] {
         return encode(2, pcm.data(), SIZE_MAX / 64 * 64, blocks.data(), 288, index, nullptr);
       },
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL},
      {"encode step index 89",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, highIndex0, nullptr); },
       ADPCM_BLOCK_ERROR_STEP_INDEX},
      {"encode right step index 255",
       [&] { return encode(2, pcm.data(), 64, blocks.data(), 288, highIndex1, nullptr); },
       ADPCM_BLOCK_ERROR_STEP_INDEX},
      {"encode options size short",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, index, &badSize); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"encode options size 0",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, index, &zeroSize); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"encode kernel 4",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, index, &badKernel); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"encode kernel -1",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, index, &negativeKernel); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"encode 5 workers",
       [&] { return encode(1, pcm.data(), 64, blocks.data(), 288, index, &manyWorkers); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"decode channels 0",
       [&] { return decode(0, goodBlocks.data(), 72, frames.data(), 512, nullptr); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"decode channels 3",
       [&] { return decode(3, goodBlocks.data(), 108, frames.data(), 512, nullptr); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"decode blocks NULL", [&] { return decode(1, nullptr, 36, frames.data(), 512, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decode pcm NULL", [&] { return decode(1, goodBlocks.data(), 36, nullptr, 512, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decode 35 mono bytes",
       [&] { return decode(1, goodBlocks.data(), 35, frames.data(), 512, nullptr); },
       ADPCM_BLOCK_ERROR_PARTIAL_BLOCK},
      {"decode 36 stereo bytes",
       [&] { return decode(2, goodBlocks.data(), 36, frames.data(), 512, nullptr); },
       ADPCM_BLOCK_ERROR_PARTIAL_BLOCK},
      {"decode 73 stereo bytes",
       [&] { return decode(2, goodBlocks.data(), 73, frames.data(), 512, nullptr); },
       ADPCM_BLOCK_ERROR_PARTIAL_BLOCK},
      {"decode 2 mono blocks into 127 frames",
       [&] { return decode(1, goodBlocks.data(), 72, frames.data(), 127, nullptr); },
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL},
      {"decode 1 stereo block into 63 frames",
       [&] { return decode(2, goodBlocks.data(), 72, frames.data(), 63, nullptr); },
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL},
      {"decode options size short",
       [&] { return decode(1, goodBlocks.data(), 36, frames.data(), 512, &badSize); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"decode kernel 4",
       [&] { return decode(1, goodBlocks.data(), 36, frames.data(), 512, &badKernel); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"decode 5 workers",
       [&] { return decode(1, goodBlocks.data(), 36, frames.data(), 512, &manyWorkers); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"options_init NULL", [] { return adpcm_block_options_init(nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(count, CountMarker) << c.name;
    EXPECT_EQ(index[0], 12) << c.name;
    EXPECT_EQ(index[1], 34) << c.name;
    EXPECT_EQ(highIndex0[0], 89) << c.name;
    EXPECT_EQ(highIndex1[1], 255) << c.name;
    EXPECT_EQ(blocks, std::vector<std::uint8_t>(blocks.size(), Marker)) << c.name;
    EXPECT_EQ(frames, std::vector<std::int16_t>(frames.size(), 0x5A5A)) << c.name;
  }
  // The same calls with good arguments do write: the markers above were able to change.
  manyWorkers.workers = ADPCM_BLOCK_MAX_WORKERS;
  EXPECT_EQ(encode(2, pcm.data(), 128, blocks.data(), 144, index, &manyWorkers), ADPCM_BLOCK_OK);
  EXPECT_EQ(count, 144u);
  EXPECT_NE(blocks, std::vector<std::uint8_t>(blocks.size(), Marker));
  EXPECT_EQ(decode(2, goodBlocks.data(), 144, frames.data(), 128, nullptr), ADPCM_BLOCK_OK);
  EXPECT_EQ(count, 128u);
}

// Empty arrays may be NULL: nothing is read or written.
TEST(LibraryBlockCalls, NothingToDoAcceptsNullArrays) {
  std::uint8_t index[2] = {3, 4};
  std::size_t count = 99;
  EXPECT_EQ(adpcm_block_encode(2, nullptr, 0, nullptr, 0, &count, index, nullptr), ADPCM_BLOCK_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(index[0], 3);
  EXPECT_EQ(index[1], 4);
  count = 99;
  EXPECT_EQ(adpcm_block_decode(1, nullptr, 0, nullptr, 0, &count, nullptr), ADPCM_BLOCK_OK);
  EXPECT_EQ(count, 0u);
}

TEST(LibraryOptions, InitSetsTheSizeAndTheDefaults) {
  adpcm_block_options options;
  std::memset(&options, 0xA5, sizeof options);
  ASSERT_EQ(adpcm_block_options_init(&options), ADPCM_BLOCK_OK);
  EXPECT_EQ(options.size, sizeof(adpcm_block_options));
  EXPECT_EQ(options.kernel, ADPCM_BLOCK_KERNEL_AUTO);
  EXPECT_EQ(options.workers, 0u);
}

// A struct from a later version is larger; the fields this version knows still count.
TEST(LibraryOptions, ALargerStructFromALaterVersionIsAccepted) {
  struct Later {
    adpcm_block_options known;
    int laterSetting;
  } later{};
  adpcm_block_options_init(&later.known);
  later.known.size = sizeof later;
  later.known.kernel = ADPCM_BLOCK_KERNEL_SCALAR;
  later.laterSetting = 7;
  std::vector<std::int16_t> pcm(BlockFrames, 100);
  std::vector<std::uint8_t> blocks(36);
  std::uint8_t index[2] = {0, 0};
  EXPECT_EQ(adpcm_block_encode(1, pcm.data(), BlockFrames, blocks.data(), 36, nullptr, index,
                               &later.known),
            ADPCM_BLOCK_OK);
}

}  // namespace

}  // namespace adpcm
