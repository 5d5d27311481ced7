// Interoperability with an IMA ADPCM decoder nobody here wrote: the block files of encode_mono and
// encode_stereo are wrapped in a standard IMA ADPCM WAVE header and decoded by sox. Every block
// and channel must come back sample for sample as decode_mono (mono) or the reconstruction the
// block format defines (stereo, and the 65th sample that decode_mono drops) says.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/decoder/DecoderTestSupport.h"
#include "tests/support/SoxPeer.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

struct InteropCase {
  std::string signal;
  std::uint32_t channels;
  std::uint32_t frames;
};

void PrintTo(const InteropCase& c, std::ostream* os) {
  *os << c.signal << ", " << c.channels << " channel(s), " << c.frames << " frames";
}

class SoxInterop : public ::testing::TestWithParam<InteropCase> {};

TEST_P(SoxInterop, SoxDecodesOurBlocksToTheSameSamples) {
  const std::string sox = SOX_PATH;  // found by the build; empty when it is not installed
  if (sox.empty()) {
    // In CI sox is installed on purpose; missing there, the check must not pass silently.
    if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed, and CI is set";
    GTEST_SKIP() << "sox is not installed; install it (apt-get install sox) to run this check";
  }
  const InteropCase& c = GetParam();
  TempDir dir;
  const RunOptions here{dir.Path()};
  ASSERT_EQ(RunProgramFile(SIGNAL_GEN_PATH, {"sig.wav", std::to_string(c.channels), std::to_string(c.frames), c.signal},
                           here).exitCode, 0);
  const bool mono = c.channels == 1;
  ASSERT_EQ(RunProgramFile(mono ? ENCODE_MONO_PATH : ENCODE_STEREO_PATH, {"sig.wav"}, here).exitCode, 0);
  const std::vector<std::uint8_t> blocks = ReadFileBytes(dir / (mono ? "sig.ima" : "sig.ims"));
  const std::size_t blockCount = blocks.size() / (36 * c.channels);
  ASSERT_EQ(blockCount, (c.frames + 63) / 64);
  WriteFileBytes(dir / "wrapped.wav", ImaAdpcmWave(blocks, static_cast<std::uint16_t>(c.channels)));
  const Bytes raw = SoxDecodeToRaw(sox, dir.Path(), "wrapped.wav");
  const std::vector<std::int16_t> soxSamples = SamplesFromBytes(raw.data(), raw.size());
  ASSERT_EQ(soxSamples.size(), blockCount * 65 * c.channels);

  // The reconstruction the block format defines, 65 samples per block and channel.
  std::vector<std::vector<std::int16_t>> reference;
  if (mono) {
    reference.push_back(ReferenceDecodeMono(blocks, 36));
  } else {
    reference = ReferenceDecodeStereo(blocks);
  }
  std::vector<std::int16_t> ours;  // decode_mono's samples, 64 per block
  if (mono) {
    ASSERT_EQ(RunProgramFile(DECODE_MONO_PATH, {"sig.ima"}, here).exitCode, 0);
    ours = ReadPcmWave(dir / "sig.dec.wav").samples;
    ASSERT_EQ(ours.size(), blockCount * 64);
  }

  std::size_t clamped = 0;
  for (std::size_t b = 0; b < blockCount; ++b) {
    for (std::size_t ch = 0; ch < c.channels; ++ch) {
      for (std::size_t j = 0; j < 65; ++j) {
        const std::int16_t theirs = soxSamples[(b * 65 + j) * c.channels + ch];
        const std::int16_t expected = (mono && j < 64) ? ours[b * 64 + j] : reference[ch][b * 65 + j];
        ASSERT_EQ(theirs, expected) << "block " << b << ", channel " << ch << ", sample " << j;
        ASSERT_EQ(theirs, reference[ch][b * 65 + j]);
        if (theirs == 32767 || theirs == -32768) ++clamped;
      }
    }
  }
  RecordProperty("full_scale_samples", static_cast<int>(clamped));
  if (c.signal != "sweep") {
    EXPECT_GT(clamped, 0u) << "this signal is meant to drive the decoder into its clamps";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, SoxInterop,
                         ::testing::Values(InteropCase{"sweep", 1, 44100}, InteropCase{"square", 1, 22050},
                                           InteropCase{"noise", 1, 8000}, InteropCase{"sweep", 2, 44100},
                                           InteropCase{"square", 2, 22050}, InteropCase{"noise", 2, 8000}),
                         [](const ::testing::TestParamInfo<InteropCase>& test) {
                           return test.param.signal + (test.param.channels == 1 ? "_mono" : "_stereo");
                         });

}  // namespace

}  // namespace adpcm
