// The measuring tool's WAVE reader on built files: the chunk layouts peers write, a "data" chunk
// cut short, and the formats it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/quality/WaveReader.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm::quality {
namespace {

const std::vector<std::int16_t> Samples = {1, -2, 300, -400, 32767, -32768};

struct ReadCase {
  const char* name;
  Bytes file;
  std::uint16_t channels;
  std::uint32_t rate;
  std::vector<std::int16_t> samples;
};

TEST(WaveReader, ReadsTheLayoutsPeersWrite) {
  FormatFields stereo22k;
  stereo22k.channels = 2;
  stereo22k.rate = 22050;
  FormatFields extensible;
  extensible.tag = 0xFFFE;
  const Bytes three = {7, 0, 8};  // an odd chunk: a pad byte follows it
  const ReadCase cases[] = {
      {"plain", WaveBuilder().Format().Data(SampleBytes(Samples)).Build(), 1, 44100, Samples},
      {"stereo at another rate", WaveBuilder().Format(stereo22k).Data(SampleBytes(Samples)).Build(),
       2, 22050, Samples},
      {"fmt of 18, LIST of odd size with its pad byte",
       WaveBuilder().Format({}, 18).Chunk({"LIST", three}).Raw({0}).Data(SampleBytes(Samples)).Build(),
       1, 44100, Samples},
      {"extensible", WaveBuilder().Format(extensible, 40).Data(SampleBytes(Samples)).Build(), 1,
       44100, Samples},
      // The chunk claims 6 samples more than the file holds: those present are read.
      {"data cut short", WaveBuilder().Format().Data(SampleBytes(Samples), 12).Build(), 1, 44100,
       Samples},
      // A half frame at the end of a stereo "data" chunk is no frame.
      {"stereo odd sample count",
       WaveBuilder().Format(stereo22k).Data(SampleBytes({5, 6, 7})).Build(), 2, 22050, {5, 6}},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(dir / "in.wav", c.file);
    WaveSamples wave;
    std::string error;
    ASSERT_TRUE(ReadWave(dir / "in.wav", wave, error)) << error;
    EXPECT_EQ(wave.channels, c.channels);
    EXPECT_EQ(wave.rate, c.rate);
    EXPECT_EQ(wave.samples, c.samples);
  }
}

TEST(WaveReader, RefusesWhatItCannotMeasure) {
  FormatFields eightBit;
  eightBit.bits = 8;
  FormatFields threeChannels;
  threeChannels.channels = 3;
  FormatFields adpcm;
  adpcm.tag = 0x11;
  const std::pair<const char*, Bytes> cases[] = {
      {"8-bit", WaveBuilder().Format(eightBit).Data(SampleBytes(Samples)).Build()},
      {"3 channels", WaveBuilder().Format(threeChannels).Data(SampleBytes(Samples)).Build()},
      {"IMA ADPCM", WaveBuilder().Format(adpcm).Data(SampleBytes(Samples)).Build()},
      {"no data chunk", WaveBuilder().Format().Build()},
      {"no fmt chunk", WaveBuilder().Data(SampleBytes(Samples)).Build()},
      {"not RIFF", Bytes{'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
  };
  TempDir dir;
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    WriteFileBytes(dir / "in.wav", file);
    WaveSamples wave;
    std::string error;
    EXPECT_FALSE(ReadWave(dir / "in.wav", wave, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace adpcm::quality
