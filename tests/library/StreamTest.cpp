// The stream objects: any split of the input and any output sizes give the bytes of one call, and
// those are the serial encoder's blocks of the zero-padded input, or the reference decoder's
// samples in file byte order. Then the call order, the partial block, and a table of bad
// arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adpcm_block.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/TestBlocks.h"

namespace adpcm {

namespace {

using library_tests::BlockFrames;
using library_tests::FileBytes;
using library_tests::OptionsFor;
using library_tests::PaddedSamples;
using library_tests::ReferenceBlocks;
using library_tests::ReferenceFrames;
using library_tests::Signal;
using test_signals::Kind;
using test_signals::Random;

// The sizes of successive input pieces or output buffers: a fixed pattern repeated, or (for an
// empty pattern) random sizes from 1 to 300 drawn from seed.
class Sizes {
 public:
  Sizes(std::vector<std::size_t> pattern, std::uint32_t seed)
      : pattern_(std::move(pattern)), random_(seed) {}
  std::size_t Next() {
    if (pattern_.empty()) return 1 + random_.Below(300);
    return pattern_[at_++ % pattern_.size()];
  }

 private:
  std::vector<std::size_t> pattern_;
  Random random_;
  std::size_t at_ = 0;
};

struct Split {
  const char* name;
  std::vector<std::size_t> in;
  std::vector<std::size_t> out;
};

// Every refill path: single bytes, sizes that cut samples and frames, a block's or piece's size
// plus one, large buffers, and random mixes; outputs down to one byte.
const Split Splits[] = {
    {"one_call", {1u << 30}, {1u << 30}},
    {"in_1_out_large", {1}, {1u << 20}},
    {"in_2_out_1", {2}, {1}},
    {"in_3_out_5", {3}, {5}},
    {"in_odd_out_37", {7, 129, 13}, {37}},
    {"in_8192_out_8192", {8192}, {8192}},
    {"in_8192_out_3", {8192}, {3}},
    {"in_large_out_100000", {1u << 20}, {100000}},
    {"random", {}, {}},
};

// Feeds all of input through write, then flushes; the output buffer of each call has the next
// size. A write that takes no input and writes nothing, or a flush that writes nothing and is
// not done, would loop forever: both fail the test instead.
template <class Object, class Write, class Flush>
std::vector<std::uint8_t> RunStream(Object* object, Write write, Flush flush,
                                    const std::vector<std::uint8_t>& input, const Split& split,
                                    std::uint32_t seed) {
  Sizes inSizes(split.in, seed);
  Sizes outSizes(split.out, seed + 1);
  std::vector<std::uint8_t> output;
  // One buffer for every call, as large as all the output can be (a decoder makes 128 bytes of
  // 36); each call is offered the next size of it.
  std::vector<std::uint8_t> buffer(input.size() * 4 + 4096);
  auto nextOut = [&] {
    return adpcm_block_out{buffer.data(), std::min(outSizes.Next(), buffer.size()), 0};
  };
  std::size_t at = 0;
  while (at < input.size()) {
    const std::size_t n = std::min(inSizes.Next(), input.size() - at);
    adpcm_block_in in{input.data() + at, n, 0};
    while (in.pos < in.size) {
      adpcm_block_out out = nextOut();
      const std::size_t before = in.pos;
      EXPECT_EQ(write(object, &in, &out), ADPCM_BLOCK_OK);
      output.insert(output.end(), buffer.begin(),
                    buffer.begin() + static_cast<std::ptrdiff_t>(out.pos));
      if (in.pos == before && out.pos == 0) {
        ADD_FAILURE() << "a write made no progress";
        return output;
      }
    }
    at += n;
  }
  for (;;) {
    adpcm_block_out out = nextOut();
    std::size_t remaining = 999;
    EXPECT_EQ(flush(object, &out, &remaining), ADPCM_BLOCK_OK);
    output.insert(output.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(out.pos));
    if (remaining == 0) break;
    if (out.pos == 0) {
      ADD_FAILURE() << "a flush made no progress";
      break;
    }
  }
  return output;
}

std::vector<std::uint8_t> EncodeStream(int channels, const std::vector<std::uint8_t>& input,
                                       const Split& split, std::uint32_t seed,
                                       const adpcm_block_options* options = nullptr) {
  adpcm_block_encoder* encoder = nullptr;
  EXPECT_EQ(adpcm_block_encoder_create(channels, options, &encoder), ADPCM_BLOCK_OK);
  auto output =
      RunStream(encoder, adpcm_block_encoder_write, adpcm_block_encoder_flush, input, split, seed);
  adpcm_block_encoder_free(encoder);
  return output;
}

std::vector<std::uint8_t> DecodeStream(int channels, const std::vector<std::uint8_t>& input,
                                       const Split& split, std::uint32_t seed,
                                       const adpcm_block_options* options = nullptr) {
  adpcm_block_decoder* decoder = nullptr;
  EXPECT_EQ(adpcm_block_decoder_create(channels, options, &decoder), ADPCM_BLOCK_OK);
  auto output =
      RunStream(decoder, adpcm_block_decoder_write, adpcm_block_decoder_flush, input, split, seed);
  adpcm_block_decoder_free(decoder);
  return output;
}

// The encoder's batch: its buffer holds this many pieces and codes them when it is full.
constexpr std::size_t EncoderBatchPieces = 4096;

// Data chunks of every awkward length: empty, one byte, a piece less one, a piece, a piece and one
// byte, a frame cut inside, a batch exactly, and two batches and a tail.
std::vector<std::size_t> PcmLengths(int channels) {
  const std::size_t piece = BlockFrames * 2 * static_cast<std::size_t>(channels);
  return {0,
          1,
          2,
          3,
          piece - 1,
          piece,
          piece + 1,
          5 * piece + 2 * static_cast<std::size_t>(channels) - 1,
          EncoderBatchPieces * piece,
          (2 * EncoderBatchPieces + 3) * piece + 77};
}

TEST(LibraryStreamEncoder, AnySplitGivesTheSerialEncodersBlocksOfThePaddedInput) {
  for (const int channels : {1, 2}) {
    const auto samples = Signal(Kind::Mixed, 2 * EncoderBatchPieces + 4, channels, 21);
    const auto all = FileBytes(samples);
    for (const std::size_t length : PcmLengths(channels)) {
      const std::vector<std::uint8_t> input(all.begin(),
                                            all.begin() + static_cast<std::ptrdiff_t>(length));
      const auto expected = ReferenceBlocks(PaddedSamples(input, channels), channels);
      for (const auto& split : Splits) {
        SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(length) +
                     " bytes, " + split.name);
        EXPECT_EQ(EncodeStream(channels, input, split, static_cast<std::uint32_t>(length)),
                  expected);
      }
    }
  }
}

// The padding is zero bytes, also inside a sample: a lone last byte is a sample's low byte.
TEST(LibraryStreamEncoder, ALoneLastByteIsTheLowByteOfASample) {
  const std::vector<std::uint8_t> input = {0x34, 0x12, 0x7F};
  std::vector<std::int16_t> piece(BlockFrames, 0);
  piece[0] = 0x1234;
  piece[1] = 0x007F;
  EXPECT_EQ(EncodeStream(1, input, Splits[0], 1), ReferenceBlocks(piece, 1));
}

TEST(LibraryStreamEncoder, EveryKernelGivesTheSameBytes) {
  for (const int channels : {1, 2}) {
    const auto input = FileBytes(Signal(Kind::Clipped, 300, channels, 4));
    const auto expected = ReferenceBlocks(PaddedSamples(input, channels), channels);
    for (const adpcm_block_kernel kernel : library_tests::AllKernels) {
      const adpcm_block_options options = OptionsFor(kernel);
      EXPECT_EQ(EncodeStream(channels, input, Splits[5], 2, &options), expected) << kernel;
    }
  }
}

TEST(LibraryStreamDecoder, AnySplitGivesTheReferenceSamplesInFileOrder) {
  for (const int channels : {1, 2}) {
    const std::size_t blockBytes = adpcm_block_block_bytes(channels);
    const struct {
      const char* name;
      std::vector<std::uint8_t> blocks;
    } corpora[] = {
        {"none", {}},
        {"one", RandomBlocks(static_cast<std::size_t>(channels), 5)},
        {"encoded", ReferenceBlocks(Signal(Kind::Mixed, 700, channels, 6), channels)},
        {"random", RandomBlocks(300 * static_cast<std::size_t>(channels), 7)},
    };
    for (const auto& corpus : corpora) {
      ASSERT_EQ(corpus.blocks.size() % blockBytes, 0u);
      const auto expected = FileBytes(ReferenceFrames(corpus.blocks, channels));
      for (const auto& split : Splits) {
        SCOPED_TRACE(std::to_string(channels) + " channels, " + corpus.name + ", " + split.name);
        EXPECT_EQ(DecodeStream(channels, corpus.blocks, split, 3), expected);
      }
    }
  }
}

TEST(LibraryStreamDecoder, EveryKernelGivesTheSameBytes) {
  for (const int channels : {1, 2}) {
    const auto blocks = RandomBlocks(260 * static_cast<std::size_t>(channels), 9);
    const auto expected = FileBytes(ReferenceFrames(blocks, channels));
    for (const adpcm_block_kernel kernel : library_tests::AllKernels) {
      const adpcm_block_options options = OptionsFor(kernel);
      EXPECT_EQ(DecodeStream(channels, blocks, Splits[3], 2, &options), expected) << kernel;
    }
  }
}

// The first flush reports the broken last block and writes nothing; the flushes after it give
// the frames of the whole blocks before it.
TEST(LibraryStreamDecoder, InputEndingInsideABlockIsReportedOnceAtTheFlush) {
  for (const int channels : {1, 2}) {
    const std::size_t blockBytes = adpcm_block_block_bytes(channels);
    for (const std::size_t extra : {std::size_t{1}, std::size_t{4}, blockBytes - 1}) {
      auto blocks = RandomBlocks(3 * static_cast<std::size_t>(channels), 10);
      const auto expected = FileBytes(ReferenceFrames(blocks, channels));
      blocks.resize(blocks.size() + extra, 0x42);
      adpcm_block_decoder* decoder = nullptr;
      ASSERT_EQ(adpcm_block_decoder_create(channels, nullptr, &decoder), ADPCM_BLOCK_OK);
      std::vector<std::uint8_t> buffer(expected.size() + 100, 0xEE);
      adpcm_block_in in{blocks.data(), blocks.size(), 0};
      adpcm_block_out out{buffer.data(), 10, 0};  // too small: most frames wait for the flush
      ASSERT_EQ(adpcm_block_decoder_write(decoder, &in, &out), ADPCM_BLOCK_OK);
      ASSERT_EQ(out.pos, 10u);
      out.size = buffer.size();
      std::size_t remaining = 999;
      EXPECT_EQ(adpcm_block_decoder_flush(decoder, &out, &remaining),
                ADPCM_BLOCK_ERROR_PARTIAL_BLOCK);
      EXPECT_EQ(out.pos, 10u);
      EXPECT_EQ(remaining, 999u);
      EXPECT_EQ(adpcm_block_decoder_flush(decoder, &out, &remaining), ADPCM_BLOCK_OK);
      EXPECT_EQ(remaining, 0u);
      ASSERT_EQ(out.pos, expected.size());
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
      EXPECT_EQ(adpcm_block_decoder_flush(decoder, &out, &remaining), ADPCM_BLOCK_OK);
      EXPECT_EQ(out.pos, expected.size());
      adpcm_block_decoder_free(decoder);
    }
  }
}

// While blocks wait for room, write takes no more input: memory stays bounded whatever the caller
// offers. An empty output buffer still lets the first call take one batch of input, and code it,
// and then no more.
TEST(LibraryStreamEncoder, AFullOutputStopsTheInput) {
  const auto input = FileBytes(Signal(Kind::Sweep, EncoderBatchPieces + 1000, 2, 1));
  adpcm_block_encoder* encoder = nullptr;
  ASSERT_EQ(adpcm_block_encoder_create(2, nullptr, &encoder), ADPCM_BLOCK_OK);
  adpcm_block_in in{input.data(), input.size(), 0};
  adpcm_block_out none{nullptr, 0, 0};
  ASSERT_EQ(adpcm_block_encoder_write(encoder, &in, &none), ADPCM_BLOCK_OK);
  const std::size_t taken = in.pos;
  EXPECT_EQ(taken, EncoderBatchPieces * 256);
  ASSERT_EQ(adpcm_block_encoder_write(encoder, &in, &none), ADPCM_BLOCK_OK);
  EXPECT_EQ(in.pos, taken);
  // Draining the waiting blocks lets the input go on, and the bytes are still the reference's.
  std::vector<std::uint8_t> output;
  std::vector<std::uint8_t> buffer(1000);
  while (in.pos < in.size) {
    adpcm_block_out out{buffer.data(), buffer.size(), 0};
    ASSERT_EQ(adpcm_block_encoder_write(encoder, &in, &out), ADPCM_BLOCK_OK);
    output.insert(output.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(out.pos));
  }
  std::size_t remaining = 1;
  while (remaining > 0) {
    adpcm_block_out out{buffer.data(), buffer.size(), 0};
    ASSERT_EQ(adpcm_block_encoder_flush(encoder, &out, &remaining), ADPCM_BLOCK_OK);
    output.insert(output.end(), buffer.begin(),
                  buffer.begin() + static_cast<std::ptrdiff_t>(out.pos));
  }
  EXPECT_EQ(output, ReferenceBlocks(PaddedSamples(input, 2), 2));
  adpcm_block_encoder_free(encoder);
}

// A flush ends the stream: no write after it, more flushes write nothing, and reset starts a new
// stream that codes like a fresh object (step indices back at 0).
TEST(LibraryStreams, FlushEndsTheStreamAndResetStartsANewOne) {
  const auto pcm = FileBytes(Signal(Kind::Mixed, 40, 1, 2));
  const std::vector<std::uint8_t> tail(pcm.begin(), pcm.begin() + 1000);
  const auto blocks = ReferenceBlocks(PaddedSamples(tail, 1), 1);
  std::vector<std::uint8_t> buffer(100000);

  adpcm_block_encoder* encoder = nullptr;
  ASSERT_EQ(adpcm_block_encoder_create(1, nullptr, &encoder), ADPCM_BLOCK_OK);
  adpcm_block_decoder* decoder = nullptr;
  ASSERT_EQ(adpcm_block_decoder_create(1, nullptr, &decoder), ADPCM_BLOCK_OK);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "fresh" : "after reset");
    // The first round codes all of pcm, so the second starts from whatever index that left.
    const std::vector<std::uint8_t>& input = round == 0 ? pcm : tail;
    adpcm_block_in in{input.data(), input.size(), 0};
    adpcm_block_out out{buffer.data(), buffer.size(), 0};
    ASSERT_EQ(adpcm_block_encoder_write(encoder, &in, &out), ADPCM_BLOCK_OK);
    std::size_t remaining = 1;
    ASSERT_EQ(adpcm_block_encoder_flush(encoder, &out, &remaining), ADPCM_BLOCK_OK);
    EXPECT_EQ(remaining, 0u);
    if (round == 1) {
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(),
                                          buffer.begin() + static_cast<std::ptrdiff_t>(out.pos)),
                blocks);
    }
    const std::size_t end = out.pos;
    adpcm_block_in more{pcm.data(), 2, 0};
    EXPECT_EQ(adpcm_block_encoder_write(encoder, &more, &out), ADPCM_BLOCK_ERROR_CALL_ORDER);
    EXPECT_EQ(more.pos, 0u);
    EXPECT_EQ(adpcm_block_encoder_flush(encoder, &out, &remaining), ADPCM_BLOCK_OK);
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(out.pos, end);
    EXPECT_EQ(adpcm_block_encoder_reset(encoder), ADPCM_BLOCK_OK);

    adpcm_block_in blockIn{blocks.data(), blocks.size(), 0};
    adpcm_block_out pcmOut{buffer.data(), buffer.size(), 0};
    ASSERT_EQ(adpcm_block_decoder_write(decoder, &blockIn, &pcmOut), ADPCM_BLOCK_OK);
    ASSERT_EQ(adpcm_block_decoder_flush(decoder, &pcmOut, &remaining), ADPCM_BLOCK_OK);
    EXPECT_EQ(pcmOut.pos, blocks.size() / 36 * 128);
    EXPECT_EQ(adpcm_block_decoder_write(decoder, &blockIn, &pcmOut), ADPCM_BLOCK_ERROR_CALL_ORDER);
    EXPECT_EQ(adpcm_block_decoder_reset(decoder), ADPCM_BLOCK_OK);
  }
  adpcm_block_encoder_free(encoder);
  adpcm_block_decoder_free(decoder);
}

// With only whole pieces given, the flush adds nothing; an empty stream gives no bytes at all.
TEST(LibraryStreamEncoder, AFlushWithNothingHeldWritesNothing) {
  for (const std::size_t pieces : {std::size_t{0}, std::size_t{1}, std::size_t{300}}) {
    const auto input = FileBytes(Signal(Kind::Mixed, pieces, 2, 8));
    EXPECT_EQ(EncodeStream(2, input, Splits[0], 1).size(), pieces * 72) << pieces;
  }
}

// Objects share nothing: two encoders fed in turns, and two on threads, each give their own
// stream's blocks.
TEST(LibraryStreams, ObjectsShareNothing) {
  const auto a = FileBytes(Signal(Kind::Mixed, 500, 1, 31));
  const auto b = FileBytes(Signal(Kind::Clipped, 500, 1, 32));
  adpcm_block_encoder* encoders[2] = {nullptr, nullptr};
  for (auto*& e : encoders) ASSERT_EQ(adpcm_block_encoder_create(1, nullptr, &e), ADPCM_BLOCK_OK);
  std::vector<std::uint8_t> outputs[2] = {std::vector<std::uint8_t>(500 * 36),
                                          std::vector<std::uint8_t>(500 * 36)};
  adpcm_block_out outs[2] = {{outputs[0].data(), outputs[0].size(), 0},
                             {outputs[1].data(), outputs[1].size(), 0}};
  for (std::size_t at = 0; at < a.size(); at += 1000) {
    const std::size_t n = std::min<std::size_t>(1000, a.size() - at);
    adpcm_block_in ins[2] = {{a.data() + at, n, 0}, {b.data() + at, n, 0}};
    for (int i = 0; i < 2; ++i)
      ASSERT_EQ(adpcm_block_encoder_write(encoders[i], &ins[i], &outs[i]), ADPCM_BLOCK_OK);
  }
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(adpcm_block_encoder_flush(encoders[i], &outs[i], nullptr), ADPCM_BLOCK_OK);
    adpcm_block_encoder_free(encoders[i]);
  }
  EXPECT_EQ(outputs[0], ReferenceBlocks(PaddedSamples(a, 1), 1));
  EXPECT_EQ(outputs[1], ReferenceBlocks(PaddedSamples(b, 1), 1));

  std::vector<std::uint8_t> threaded[2];
  std::thread first([&] { threaded[0] = EncodeStream(1, a, Splits[3], 1); });
  std::thread second([&] { threaded[1] = EncodeStream(1, b, Splits[6], 2); });
  first.join();
  second.join();
  EXPECT_EQ(threaded[0], outputs[0]);
  EXPECT_EQ(threaded[1], outputs[1]);
}

// Every bad argument alone: its code, and positions, counts and objects as they were.
TEST(LibraryStreams, BadArgumentsGiveTheirCodeAndTouchNothing) {
  adpcm_block_encoder* encoder = nullptr;
  ASSERT_EQ(adpcm_block_encoder_create(1, nullptr, &encoder), ADPCM_BLOCK_OK);
  adpcm_block_decoder* decoder = nullptr;
  ASSERT_EQ(adpcm_block_decoder_create(2, nullptr, &decoder), ADPCM_BLOCK_OK);
  std::vector<std::uint8_t> src(500, 1);
  std::vector<std::uint8_t> dst(500, 0xEE);
  adpcm_block_in in{src.data(), src.size(), 0};
  adpcm_block_out out{dst.data(), dst.size(), 0};
  adpcm_block_in nullIn{nullptr, 4, 0};
  adpcm_block_out nullOut{nullptr, 4, 0};
  adpcm_block_in pastIn{src.data(), 10, 11};
  adpcm_block_out pastOut{dst.data(), 10, 11};
  std::size_t remaining = 999;
  adpcm_block_options badKernel = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  badKernel.kernel = 9;
  adpcm_block_options shortSize = OptionsFor(ADPCM_BLOCK_KERNEL_AUTO);
  shortSize.size = 4;
  adpcm_block_encoder* madeEncoder = encoder;  // a create that fails must not leave this
  adpcm_block_decoder* madeDecoder = decoder;

  const struct {
    const char* name;
    std::function<adpcm_block_error()> call;
    adpcm_block_error expected;
  } cases[] = {
      {"encoder create NULL out", [&] { return adpcm_block_encoder_create(1, nullptr, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder create 0 channels",
       [&] { return adpcm_block_encoder_create(0, nullptr, &madeEncoder); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"encoder create 3 channels",
       [&] { return adpcm_block_encoder_create(3, nullptr, &madeEncoder); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"encoder create bad kernel",
       [&] { return adpcm_block_encoder_create(1, &badKernel, &madeEncoder); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"encoder create short options",
       [&] { return adpcm_block_encoder_create(1, &shortSize, &madeEncoder); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"decoder create NULL out", [&] { return adpcm_block_decoder_create(1, nullptr, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decoder create -2 channels",
       [&] { return adpcm_block_decoder_create(-2, nullptr, &madeDecoder); },
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"decoder create bad kernel",
       [&] { return adpcm_block_decoder_create(2, &badKernel, &madeDecoder); },
       ADPCM_BLOCK_ERROR_OPTION},
      {"encoder write NULL encoder", [&] { return adpcm_block_encoder_write(nullptr, &in, &out); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder write NULL in", [&] { return adpcm_block_encoder_write(encoder, nullptr, &out); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder write NULL out", [&] { return adpcm_block_encoder_write(encoder, &in, nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder write NULL src", [&] { return adpcm_block_encoder_write(encoder, &nullIn, &out); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder write NULL dst", [&] { return adpcm_block_encoder_write(encoder, &in, &nullOut); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder write in pos past size",
       [&] { return adpcm_block_encoder_write(encoder, &pastIn, &out); },
       ADPCM_BLOCK_ERROR_BUFFER_POSITION},
      {"encoder write out pos past size",
       [&] { return adpcm_block_encoder_write(encoder, &in, &pastOut); },
       ADPCM_BLOCK_ERROR_BUFFER_POSITION},
      {"encoder flush NULL encoder",
       [&] { return adpcm_block_encoder_flush(nullptr, &out, &remaining); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder flush NULL out",
       [&] { return adpcm_block_encoder_flush(encoder, nullptr, &remaining); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"encoder flush out pos past size",
       [&] { return adpcm_block_encoder_flush(encoder, &pastOut, &remaining); },
       ADPCM_BLOCK_ERROR_BUFFER_POSITION},
      {"encoder reset NULL", [&] { return adpcm_block_encoder_reset(nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decoder write NULL decoder", [&] { return adpcm_block_decoder_write(nullptr, &in, &out); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decoder write NULL in", [&] { return adpcm_block_decoder_write(decoder, nullptr, &out); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decoder write NULL dst", [&] { return adpcm_block_decoder_write(decoder, &in, &nullOut); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decoder write in pos past size",
       [&] { return adpcm_block_decoder_write(decoder, &pastIn, &out); },
       ADPCM_BLOCK_ERROR_BUFFER_POSITION},
      {"decoder flush NULL out",
       [&] { return adpcm_block_decoder_flush(decoder, nullptr, &remaining); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"decoder flush out pos past size",
       [&] { return adpcm_block_decoder_flush(decoder, &pastOut, &remaining); },
       ADPCM_BLOCK_ERROR_BUFFER_POSITION},
      {"decoder reset NULL", [&] { return adpcm_block_decoder_reset(nullptr); },
       ADPCM_BLOCK_ERROR_NULL_POINTER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.expected) << c.name;
    EXPECT_EQ(in.pos, 0u) << c.name;
    EXPECT_EQ(out.pos, 0u) << c.name;
    EXPECT_EQ(pastIn.pos, 11u) << c.name;
    EXPECT_EQ(pastOut.pos, 11u) << c.name;
    EXPECT_EQ(remaining, 999u) << c.name;
    EXPECT_EQ(dst, std::vector<std::uint8_t>(dst.size(), 0xEE)) << c.name;
  }
  // A failed create leaves its out pointer NULL, never a stale object.
  EXPECT_EQ(madeEncoder, nullptr);
  EXPECT_EQ(madeDecoder, nullptr);
  // None of it harmed the objects or started their flush: both still take a whole stream.
  in.size = 200;  // one mono piece and a part
  ASSERT_EQ(adpcm_block_encoder_write(encoder, &in, &out), ADPCM_BLOCK_OK);
  EXPECT_EQ(in.pos, 200u);
  ASSERT_EQ(adpcm_block_encoder_flush(encoder, &out, &remaining), ADPCM_BLOCK_OK);
  EXPECT_EQ(remaining, 0u);
  EXPECT_EQ(out.pos, 72u);
  adpcm_block_encoder_free(encoder);
  in = {src.data(), 100, 0};  // one stereo block and a part
  out.pos = 0;
  ASSERT_EQ(adpcm_block_decoder_write(decoder, &in, &out), ADPCM_BLOCK_OK);
  EXPECT_EQ(out.pos, 256u);
  adpcm_block_decoder_free(decoder);
  adpcm_block_encoder_free(nullptr);
  adpcm_block_decoder_free(nullptr);
}

}  // namespace

}  // namespace adpcm
