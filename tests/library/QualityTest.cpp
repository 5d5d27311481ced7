// The quality levels of the encode calls: level 0 is the greedy encoder byte for byte; the search
// levels write standard blocks (judged by the plain reference decoder, which shares no code with
// the search), closer to the input than level 0, the same bytes on every kernel path and however
// a stream is cut into calls; and levels out of range are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "tests/library/LibraryTestSupport.h"

namespace adpcm {

namespace {

using library_tests::AllKernels;
using library_tests::BlockFrames;
using library_tests::OptionsFor;
using library_tests::ReferenceFrames;
using library_tests::Signal;
using test_signals::Kind;

adpcm_block_options Level(int quality, adpcm_block_kernel kernel = ADPCM_BLOCK_KERNEL_AUTO) {
  adpcm_block_options options = OptionsFor(kernel);
  options.quality = quality;
  return options;
}

std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& pcm, int channels,
                                 const adpcm_block_options& options, std::uint8_t start = 0) {
  const std::size_t frames = pcm.size() / static_cast<std::size_t>(channels);
  std::vector<std::uint8_t> blocks(frames / BlockFrames * adpcm_block_block_bytes(channels));
  std::uint8_t index[2] = {start, start};
  std::size_t written = 0;
  EXPECT_EQ(adpcm_block_encode(channels, pcm.data(), frames, blocks.data(), blocks.size(),
                               &written, index, &options),
            ADPCM_BLOCK_OK);
  EXPECT_EQ(written, blocks.size());
  return blocks;
}

// The squared error of the samples a decoder plays (64 per block and channel) against the input.
double SquaredError(const std::vector<std::int16_t>& pcm, const std::vector<std::uint8_t>& blocks,
                    int channels) {
  const std::vector<std::int16_t> decoded = ReferenceFrames(blocks, channels);
  EXPECT_EQ(decoded.size(), pcm.size());
  double sum = 0;
  for (std::size_t i = 0; i < std::min(decoded.size(), pcm.size()); ++i) {
    const double d = static_cast<double>(decoded[i]) - pcm[i];
    sum += d * d;
  }
  return sum;
}

// The textbook IMA quantiser, written here from the meaning of a code: the code a greedy encoder
// gives `target` from a decoder state.
std::uint32_t TextbookCode(std::int32_t target, std::int32_t predictor, std::int32_t index) {
  const std::int32_t step = StepTable[static_cast<std::size_t>(index)];
  std::int32_t difference = target - predictor;
  std::uint32_t code = 0;
  if (difference < 0) {
    code = 8;
    difference = -difference;
  }
  if (difference >= step) {
    code |= 4;
    difference -= step;
  }
  if (difference >= step / 2) {
    code |= 2;
    difference -= step / 2;
  }
  if (difference >= step / 4) code |= 1;
  return code;
}

struct Fixture {
  const char* name;
  int channels;
  Kind kind;
  std::size_t pieces;
};

const Fixture Fixtures[] = {
    {"mono_mixed", 1, Kind::Mixed, 24},     {"mono_square", 1, Kind::FullScaleSquare, 12},
    {"mono_clipped", 1, Kind::Clipped, 12}, {"stereo_sweep", 2, Kind::Sweep, 12},
    {"stereo_noise", 2, Kind::WhiteNoise, 6}, {"mono_silence", 1, Kind::Silence, 4},
};

// Every level's blocks are blocks any decoder plays: the first starts at step index 0, every
// header carries the piece's first frame and an index of 0..88 with bits 24..31 clear, and each
// channel's 64th code is the greedy code of the silent 65th sample. And the search is closer to
// the input than the greedy encoder, more so (or as close) at each higher level tried.
TEST(LibraryQuality, SearchedBlocksAreStandardAndCloserThanGreedy) {
  for (const Fixture& f : Fixtures) {
    const auto pcm = Signal(f.kind, f.pieces, f.channels, 5);
    const double greedyError = SquaredError(pcm, Encode(pcm, f.channels, Level(0)), f.channels);
    double lastError = greedyError;
    for (const int level : {1, 2, ADPCM_BLOCK_QUALITY_DEFAULT, 5, ADPCM_BLOCK_QUALITY_MAX}) {
      SCOPED_TRACE(std::string(f.name) + " level " + std::to_string(level));
      const auto blocks = Encode(pcm, f.channels, Level(level));
      const std::size_t blockBytes = adpcm_block_block_bytes(f.channels);
      for (std::size_t b = 0; b < f.pieces; ++b) {
        const std::uint8_t* block = blocks.data() + b * blockBytes;
        const auto channels = DecodeReferenceBlock(block, f.channels, static_cast<int>(BlockFrames));
        for (int c = 0; c < f.channels; ++c) {
          const ReferenceChannel& ch = channels[static_cast<std::size_t>(c)];
          const std::uint32_t header = LoadU32LE(block + 4 * c);
          EXPECT_EQ(header >> 24, 0u);
          EXPECT_LE(header >> 16 & 0xFF, static_cast<std::uint32_t>(MaxStepIndex));
          if (b == 0) {
            EXPECT_EQ(header >> 16, 0u) << "a stream's first block starts at index 0";
          }
          EXPECT_EQ(static_cast<std::int16_t>(header & 0xFFFF),
                    pcm[b * BlockFrames * static_cast<std::size_t>(f.channels) +
                        static_cast<std::size_t>(c)]);
          const std::size_t last = BlockFrames - 1;
          EXPECT_EQ(ch.codes[last], TextbookCode(0, ch.predictors[last], ch.indices[last]))
              << "block " << b << " channel " << c;
        }
      }
      const double error = SquaredError(pcm, blocks, f.channels);
      EXPECT_LE(error, lastError);
      if (level > 1) lastError = error;
    }
    if (f.kind != Kind::Silence) {
      EXPECT_LT(SquaredError(pcm, Encode(pcm, f.channels, Level(ADPCM_BLOCK_QUALITY_MAX)),
                             f.channels),
                greedyError)
          << f.name;
    }
  }
}

// Level 0, asked for or left out (a struct from before the field), is the greedy encoder.
TEST(LibraryQuality, LevelZeroIsTheGreedyEncoder) {
  for (const int channels : {1, 2}) {
    const auto pcm = Signal(Kind::Mixed, 40, channels, 9);
    const auto ref = test_signals::EncodeReference(pcm.data(), 40, channels, 0, 0);
    EXPECT_EQ(Encode(pcm, channels, Level(0)), ref.blocks);
    adpcm_block_options older = Level(7);  // the field lies beyond what the older size covers
    older.size = offsetof(adpcm_block_options, workers) + sizeof(unsigned);
    EXPECT_EQ(Encode(pcm, channels, older), ref.blocks);
  }
}

// The bytes of a level depend on the input alone: every kernel path, every cut of the stream into
// block calls (the step index handed on, ADPCM_BLOCK_STEP_INDEX_SEARCHED after the first call),
// and the stream encoder fed in odd splits give the blocks of one call.
TEST(LibraryQuality, SameBytesOnEveryPathAndCut) {
  for (const int channels : {1, 2}) {
    const std::size_t pieces = 14;
    const auto pcm = Signal(Kind::Mixed, pieces, channels, 21);
    for (const int level : {1, ADPCM_BLOCK_QUALITY_DEFAULT, ADPCM_BLOCK_QUALITY_MAX}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, level " + std::to_string(level));
      const auto one = Encode(pcm, channels, Level(level, ADPCM_BLOCK_KERNEL_SCALAR));
      for (const adpcm_block_kernel kernel : AllKernels) {
        EXPECT_EQ(Encode(pcm, channels, Level(level, kernel)), one) << "kernel " << kernel;
      }

      const std::size_t blockBytes = adpcm_block_block_bytes(channels);
      const std::size_t pieceSamples = BlockFrames * static_cast<std::size_t>(channels);
      const adpcm_block_options options = Level(level);
      std::vector<std::uint8_t> cut(one.size(), 0xEE);
      std::uint8_t index[2] = {0, 0};
      const std::size_t cuts[] = {1, 3, 7, 2, 11};
      std::size_t done = 0;
      for (std::size_t i = 0; done < pieces; ++i) {
        const std::size_t n = std::min(cuts[i % std::size(cuts)], pieces - done);
        ASSERT_EQ(adpcm_block_encode(channels, pcm.data() + done * pieceSamples, n * BlockFrames,
                                     cut.data() + done * blockBytes, n * blockBytes, nullptr,
                                     index, &options),
                  ADPCM_BLOCK_OK);
        EXPECT_EQ(index[0], ADPCM_BLOCK_STEP_INDEX_SEARCHED);
        done += n;
      }
      EXPECT_EQ(cut, one);

      adpcm_block_encoder* encoder = nullptr;
      ASSERT_EQ(adpcm_block_encoder_create(channels, &options, &encoder), ADPCM_BLOCK_OK);
      const auto bytes = library_tests::FileBytes(pcm);
      std::vector<std::uint8_t> streamed(one.size() + 16, 0xEE);
      adpcm_block_out out{streamed.data(), streamed.size(), 0};
      std::size_t fed = 0;
      for (std::size_t i = 0; fed < bytes.size(); ++i) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - fed, 1 + (i * 977) % 1501);
        adpcm_block_in in{bytes.data() + fed, n, 0};
        while (in.pos < in.size) {
          ASSERT_EQ(adpcm_block_encoder_write(encoder, &in, &out), ADPCM_BLOCK_OK);
        }
        fed += n;
      }
      std::size_t remaining = 1;
      while (remaining > 0) {
        ASSERT_EQ(adpcm_block_encoder_flush(encoder, &out, &remaining), ADPCM_BLOCK_OK);
      }
      adpcm_block_encoder_free(encoder);
      streamed.resize(out.pos);
      EXPECT_EQ(streamed, one);
    }
  }
}

// A level out of range is an option error for every encode call, and the searched start is a
// step index only where a search reads it.
TEST(LibraryQuality, LevelsOutOfRangeAndSearchedStartsAtLevelZeroAreRefused) {
  std::vector<std::int16_t> pcm(BlockFrames * 2, 100);
  std::vector<std::uint8_t> blocks(72, 0xEE);
  for (const int quality : {-1, ADPCM_BLOCK_QUALITY_MAX + 1, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(quality);
    const adpcm_block_options options = Level(quality);
    std::uint8_t index[2] = {0, 0};
    EXPECT_EQ(adpcm_block_encode(2, pcm.data(), BlockFrames, blocks.data(), blocks.size(), nullptr,
                                 index, &options),
              ADPCM_BLOCK_ERROR_OPTION);
    adpcm_block_encoder* encoder = nullptr;
    EXPECT_EQ(adpcm_block_encoder_create(1, &options, &encoder), ADPCM_BLOCK_ERROR_OPTION);
    EXPECT_EQ(encoder, nullptr);
    EXPECT_EQ(adpcm_block_encode_file("in.wav", "out.ima", 1, &options, nullptr),
              ADPCM_BLOCK_ERROR_OPTION);
  }
  EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](std::uint8_t b) { return b == 0xEE; }));

  struct StartCase {
    int quality;
    std::uint8_t index;
    adpcm_block_error expected;
  };
  const StartCase starts[] = {
      {0, ADPCM_BLOCK_STEP_INDEX_SEARCHED, ADPCM_BLOCK_ERROR_STEP_INDEX},
      {0, 89, ADPCM_BLOCK_ERROR_STEP_INDEX},
      {3, 89, ADPCM_BLOCK_ERROR_STEP_INDEX},
      {3, 254, ADPCM_BLOCK_ERROR_STEP_INDEX},
      {3, ADPCM_BLOCK_STEP_INDEX_SEARCHED, ADPCM_BLOCK_OK},
      {3, 88, ADPCM_BLOCK_OK},
  };
  for (const StartCase& c : starts) {
    const adpcm_block_options options = Level(c.quality);
    std::uint8_t index[2] = {0, c.index};
    EXPECT_EQ(adpcm_block_encode(2, pcm.data(), BlockFrames, blocks.data(), blocks.size(), nullptr,
                                 index, &options),
              c.expected)
        << "level " << c.quality << " index " << int{c.index};
  }
  // A fixed start is kept by the search.
  const adpcm_block_options options = Level(4);
  std::uint8_t index[2] = {37, 88};
  ASSERT_EQ(adpcm_block_encode(2, pcm.data(), BlockFrames, blocks.data(), blocks.size(), nullptr,
                               index, &options),
            ADPCM_BLOCK_OK);
  EXPECT_EQ(LoadU32LE(blocks.data()) >> 16, 37u);
  EXPECT_EQ(LoadU32LE(blocks.data() + 4) >> 16, 88u);
}

}  // namespace

}  // namespace adpcm
