// encode_mono then decode_mono on generated signals: the sample count survives, rounded up to a
// whole block of 64, the first sample of every block comes back exactly, and the rest stays close.
#include <gtest/gtest.h>

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/decoder/DecoderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

struct RoundTripCase {
  std::string signal;
  std::uint32_t frames;
  double minimumSnr;  // dB
};

TEST(RoundTrip, EncodeMonoThenDecodeMono) {
  const std::vector<RoundTripCase> cases = {
      // 50 Hz to 10 kHz at 70 % of full scale; measured 27.98 dB.
      {"sweep", 3 * 44100 + 17, 25.0},
      // A 220 Hz square between the two ends of the range: every edge is a jump of 65535 that the
      // step size needs several samples to catch up with; measured 5.49 dB.
      {"square", 44100, 5.0},
  };
  for (const RoundTripCase& c : cases) {
    SCOPED_TRACE(c.signal);
    TempDir dir;
    const RunOptions here{dir.Path()};
    ASSERT_EQ(RunProgramFile(SIGNAL_GEN_PATH, {"rec.wav", "1", std::to_string(c.frames), c.signal}, here).exitCode, 0);
    const std::vector<std::uint8_t> recording = ReadFileBytes(dir / "rec.wav");
    ASSERT_EQ(RunProgramFile(ENCODE_MONO_PATH, {"rec.wav"}, here).exitCode, 0);
    const ProgramRun decode = RunProgramFile(DECODE_MONO_PATH, {"rec.ima"}, here);
    ASSERT_EQ(decode.exitCode, 0);

    // The decoder's extension differs from the recording's, so the round trip leaves it alone.
    EXPECT_EQ(ReadFileBytes(dir / "rec.wav"), recording);
    const PcmWave original = ReadPcmWave(dir / "rec.wav");
    const PcmWave decoded = ReadPcmWave(dir / "rec.dec.wav");
    ASSERT_EQ(original.samples.size(), c.frames);
    EXPECT_EQ(decoded.channels, 1);
    EXPECT_EQ(decoded.samples.size(), (c.frames + 63) / 64 * 64);
    for (std::size_t i = 0; i < original.samples.size(); i += 64) {
      ASSERT_EQ(decoded.samples[i], original.samples[i]) << "block start " << i << " is stored raw";
    }
    const double snr = SignalToNoise(original.samples, decoded.samples);
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << snr;
    RecordProperty(c.signal + "_snr_db", text.str());
    std::cout << "round trip " << c.signal << ": " << c.frames << " samples, SNR " << text.str() << " dB\n";
    EXPECT_GT(snr, c.minimumSnr);
  }
}

}  // namespace

}  // namespace adpcm
