// The WAVE files users have, taken to 16 bits by round-to-nearest with clipping: each format's
// blocks are the library's for the 16-bit samples that rounding gives, worked out here from the
// definition, and sox's own conversion (`sox -D -b 16`) gives the same blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/cli/CliSupport.h"

namespace adpcm::cli_tests {

namespace {

// Standard error is text: CR LF on Windows.
#ifdef _WIN32
constexpr const char* LineEnd = "\r\n";
#else
constexpr const char* LineEnd = "\n";
#endif

enum class Kind { U8, S16, S24, S32, F32, F64 };

struct Sample {
  Bytes bytes;              // the sample in the file
  std::int16_t expect = 0;  // what rounding to nearest, ties upwards, with clipping gives
};

// Nearest 16-bit value of value / 2^shift, ties upwards, clipped: floor(value / 2^shift + 1/2).
std::int16_t Nearest(double scaledTo16) {
  return static_cast<std::int16_t>(std::clamp(std::floor(scaledTo16 + 0.5), -32768.0, 32767.0));
}

// Samples of each kind that walk the cases: exact values, values just off them, ties both ways,
// the extremes, and (for float) values past full scale.
std::vector<Sample> Samples(Kind kind, std::size_t count, int seed) {
  std::vector<Sample> out;
  std::uint32_t state = 777u + static_cast<std::uint32_t>(seed);
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::int32_t r = static_cast<std::int32_t>(state);
    Sample s;
    switch (kind) {
      case Kind::U8: {
        const auto u = static_cast<std::uint8_t>(state >> 24);
        s.bytes = {u};
        s.expect = static_cast<std::int16_t>((u - 128) * 256);
        break;
      }
      case Kind::S16:
        AppendU16(s.bytes, static_cast<std::uint16_t>(r >> 16));
        s.expect = static_cast<std::int16_t>(r >> 16);
        break;
      case Kind::S24: {
        std::int32_t v = r >> 8;
        if (i % 5 == 0) v = (v & ~0xFF) | 0x80;  // a tie
        if (i == 1) v = 0x7FFFFF;                // rounds past 32767: clipped
        if (i == 2) v = -0x800000;
        for (int b = 0; b < 3; ++b) s.bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
        s.expect = Nearest(v / 256.0);
        break;
      }
      case Kind::S32: {
        std::int32_t v = r;
        if (i % 5 == 0)
          v = static_cast<std::int32_t>((static_cast<std::uint32_t>(v) & ~0xFFFFu) | 0x8000u);
        if (i == 1) v = 0x7FFFFFFF;
        if (i == 2) v = static_cast<std::int32_t>(0x80000000u);
        AppendU32(s.bytes, static_cast<std::uint32_t>(v));
        s.expect = Nearest(v / 65536.0);
        break;
      }
      case Kind::F32:
      case Kind::F64: {
        // Multiples of 2^-24, which float holds exactly, from -1.25 to 1.25.
        double v = static_cast<double>(r >> 6) / 16777216.0 * 1.25 / 32.0;
        if (i % 5 == 0) v = (std::floor(v * 32768.0) + 0.5) / 32768.0;  // a tie
        if (i == 1) v = 1.0;
        if (i == 2) v = -1.0;
        if (i == 3) v = 3.0;
        s.expect = Nearest(v * 32768.0);
        if (kind == Kind::F32) {
          const float f = static_cast<float>(v);
          std::uint32_t bits;
          std::memcpy(&bits, &f, sizeof bits);
          AppendU32(s.bytes, bits);
        } else {
          std::uint64_t bits;
          std::memcpy(&bits, &v, sizeof bits);
          AppendU32(s.bytes, static_cast<std::uint32_t>(bits));
          AppendU32(s.bytes, static_cast<std::uint32_t>(bits >> 32));
        }
        break;
      }
    }
    out.push_back(s);
  }
  return out;
}

std::uint16_t Bits(Kind kind) {
  switch (kind) {
    case Kind::U8:
      return 8;
    case Kind::S16:
      return 16;
    case Kind::S24:
      return 24;
    case Kind::S32:
    case Kind::F32:
      return 32;
    case Kind::F64:
      return 64;
  }
  return 0;
}

TEST(Formats, EachFormatGivesTheBlocksOfItsRoundedSamples) {
  struct Case {
    Kind kind;
    int channels;
    bool extensible;
    std::uint32_t rate;
  };
  const Case cases[] = {
      {Kind::U8, 1, false, 44100}, {Kind::S16, 2, false, 44100}, {Kind::S24, 1, false, 48000},
      {Kind::S24, 2, true, 96000}, {Kind::S32, 2, false, 44100}, {Kind::F32, 1, false, 44100},
      {Kind::F32, 2, true, 44100}, {Kind::F64, 1, false, 22050}, {Kind::S16, 1, true, 44100},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << Bits(c.kind) << " bits, " << c.channels << " channels, "
                                    << (c.extensible ? "extensible, " : "") << c.rate << " Hz");
    const std::vector<Sample> samples =
        Samples(c.kind, 2000 * static_cast<std::size_t>(c.channels), c.channels);
    Bytes data;
    std::vector<std::int16_t> expected;
    for (const Sample& s : samples) {
      data.insert(data.end(), s.bytes.begin(), s.bytes.end());
      expected.push_back(s.expect);
    }
    FormatFields format;
    format.channels = static_cast<std::uint16_t>(c.channels);
    format.bits = Bits(c.kind);
    format.rate = c.rate;
    const bool isFloat = c.kind == Kind::F32 || c.kind == Kind::F64;
    Bytes wave;
    if (c.extensible) {
      format.tag = 0xFFFE;
      Bytes body = FormatBody(format, 40);
      body[24] = isFloat ? 3 : 1;  // the sub-format's tag
      wave = WaveBuilder().Chunk({"fmt ", body}).Data(data).Build();
    } else {
      format.tag = isFloat ? 3 : 1;
      wave = WaveBuilder().Format(format).Data(data).Build();
    }
    WriteFileBytes(dir / "take.wav", wave);
    const ProgramRun run = RunCli(dir, {"encode", "-f", "-1", "-o", "take.blocks", "take.wav"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (c.rate == 44100) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(
          run.err,
          "adpcm-block: take.wav: warning: " + std::to_string(c.rate) +
              " Hz coded as it is (the block format carries no rate; decoders play 44100 Hz)" +
              LineEnd);
    }
    EXPECT_EQ(ReadFileBytes(dir / "take.blocks"),
              LibraryEncode(dir, Wave16(expected, c.channels), c.channels, 1));
  }
}

#ifndef _WIN32  // sox is the build machine's program
// A 24-bit file and float files give the blocks of the same file first converted by
// `sox -D -b 16`: the rounding is sox's own, ties and clipping included.
TEST(Formats, SameBlocksAsSoxsConversionTo16Bits) {
  const std::string& sox = SoxOrSkip();
  if (sox.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed, and CI is set";
    GTEST_SKIP() << "sox is not installed (apt-get install sox)";
  }
  TempDir dir;
  for (Kind kind : {Kind::S24, Kind::S32, Kind::F32, Kind::F64}) {
    SCOPED_TRACE(Bits(kind));
    Bytes data;
    for (const Sample& s : Samples(kind, 3000 * 2, 3))
      data.insert(data.end(), s.bytes.begin(), s.bytes.end());
    FormatFields format;
    format.channels = 2;
    format.bits = Bits(kind);
    format.tag = kind == Kind::F32 || kind == Kind::F64 ? 3 : 1;
    WriteFileBytes(dir / "wide.wav", WaveBuilder().Format(format, 18).Data(data).Build());
    RunOptions host;
    host.workDir = dir.Path();
    host.hostProgram = true;
    // Clipped samples draw a warning from sox, which -V1 keeps quiet; its rounding is the default
    // without dither (-D).
    const ProgramRun converted = RunProgramFile(
        sox,
        {"-D", "-V1", "wide.wav", "-b", "16", "-e", "signed-integer", "-t", "wavpcm", "narrow.wav"},
        host);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    ASSERT_EQ(RunCli(dir, {"encode", "-f", "wide.wav"}).exitCode, 0);
    ASSERT_EQ(RunCli(dir, {"encode", "-f", "narrow.wav"}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir / "wide.ims"), ReadFileBytes(dir / "narrow.ims"));
  }
}
#endif

}  // namespace

}  // namespace adpcm::cli_tests
