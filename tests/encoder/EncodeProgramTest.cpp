// The built encode_mono and encode_stereo run as a user would: exact console bytes, exit code
// and output files; and their block files decoded by sox, an independent IMA ADPCM decoder.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <string>
#include <vector>

#include "texts/TextTable.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/SoxPeer.h"
#include "tests/support/WaveBuilder.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

class EncodeProgramTest : public testing::Test {
 protected:
  // One per-file line: prefix, name, spaces to the result column, result, CR LF.
  static std::string FileLine(const std::string& name, TextIndex result) {
    std::string line = std::string(Text(ProgressEncode)) + name;
    line += std::string(name.size() < 49 ? 50 - name.size() : 1, ' ');
    return line + Text(result) + "\r\n";
  }
  static std::string Opening(TextIndex banner) { return std::string(Text(banner)) + "\r\n\r\n"; }

  TempDir dir_;
};

// Mono: sample 1 is 1000, the rest 0, 128 bytes: the hand-worked block 00 00 00 00 A7 08 08 08
// 08 00 00 00 and zeros. A text file and a stereo file get their result texts in the same run.
TEST_F(EncodeProgramTest, EncodeMonoConvertsAndReportsEachMatch) {
  std::vector<std::int16_t> step(64, 0);
  step[1] = 1000;
  WaveBuilder mono;
  mono.Format().Data(SampleBytes(step));
  FormatFields stereoFormat;
  stereoFormat.channels = 2;
  WaveBuilder stereo;
  stereo.Format(stereoFormat).Data(Bytes(256, 0));
  WriteFileBytes(dir_ / "a.wav", mono.Build());
  WriteFileText(dir_ / "b.wav", "just some text, not a RIFF file\n");
  WriteFileBytes(dir_ / "c.wav", stereo.Build());

  const ProgramRun run = RunProgramFile(ENCODE_MONO_PATH, {"*.wav"}, {dir_.Path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Opening(BannerEncodeMono) + FileLine("a.wav", DoneText) +
                         FileLine("b.wav", NotWave) + FileLine("c.wav", BadWaveFormat));
  EXPECT_EQ(run.err, "");
  Bytes expected(36, 0);
  const std::uint8_t words[] = {0xA7, 0x08, 0x08, 0x08, 0x08};
  std::copy(std::begin(words), std::end(words), expected.begin() + 4);
  EXPECT_EQ(ReadFileBytes(dir_ / "a.ima"), expected);
  EXPECT_FALSE(fs::exists(dir_ / "b.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "c.ima"));
}

// Stereo: left silent, right all 10000: the right header 10 27 00 00 and its last code 15 (the
// zero frame after the piece) in the block's last byte.
TEST_F(EncodeProgramTest, EncodeStereoConvertsStereoOnly) {
  std::vector<std::int16_t> frames(128, 0);
  for (std::size_t i = 1; i < frames.size(); i += 2) frames[i] = 10000;
  FormatFields stereoFormat;
  stereoFormat.channels = 2;
  WaveBuilder stereo;
  stereo.Format(stereoFormat).Data(SampleBytes(frames));
  WaveBuilder mono;
  mono.Format().Data(Bytes(128, 0));
  WriteFileBytes(dir_ / "duet.wav", stereo.Build());
  WriteFileBytes(dir_ / "solo.wav", mono.Build());

  const ProgramRun run = RunProgramFile(ENCODE_STEREO_PATH, {"*.wav"}, {dir_.Path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Opening(BannerEncodeStereo) + FileLine("duet.wav", DoneText) +
                         FileLine("solo.wav", BadWaveFormat));
  Bytes expected(72, 0);
  expected[4] = 0x10;
  expected[5] = 0x27;
  expected[71] = 0xF0;
  EXPECT_EQ(ReadFileBytes(dir_ / "duet.ims"), expected);
  EXPECT_FALSE(fs::exists(dir_ / "solo.ims"));
}

#ifndef _WIN32  // sox is the build machine's program: started from wine it does not take the folder it is given
// sox reads the same blocks as IMA ADPCM inside a WAVE file (format tag 0x11, 65 samples per
// block). Its decoding of every block file must match the reference decoder sample for sample,
// which ties the header, nibble order and word interleave to a decoder outside this project.
TEST_F(EncodeProgramTest, SoxDecodesTheBlocksLikeTheReferenceDecoder) {
  const std::string sox = SOX_PATH;  // found by the build; empty when it is not installed
  if (sox.empty()) {
    // CI installs sox on purpose; missing there, the check must not pass silently.
    if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed, and CI is set";
    GTEST_SKIP() << "sox is not installed";
  }
  for (int channels = 1; channels <= 2; ++channels) {
    for (const char* kind : {"sweep", "square", "noise"}) {
      SCOPED_TRACE(testing::Message() << channels << " channel(s), " << kind);
      const std::string channelText = std::to_string(channels);
      const std::string name = std::string(kind) + channelText;
      ASSERT_EQ(RunProgramFile(SIGNAL_GEN_PATH, {name + ".wav", channelText, "3000", kind},
                               {dir_.Path()}).exitCode, 0);
      const char* encoder = channels == 1 ? ENCODE_MONO_PATH : ENCODE_STEREO_PATH;
      ASSERT_EQ(RunProgramFile(encoder, {name + ".wav"}, {dir_.Path()}).exitCode, 0);
      const Bytes blocks = ReadFileBytes(dir_ / (name + (channels == 1 ? ".ima" : ".ims")));
      const auto blockSize = static_cast<std::size_t>(36 * channels);
      ASSERT_EQ(blocks.size(), (3000 + 63) / 64 * blockSize);

      WriteFileBytes(dir_ / (name + "_adpcm.wav"),
                     ImaAdpcmWave(blocks, static_cast<std::uint16_t>(channels)));
      const Bytes raw = SoxDecodeToRaw(sox, dir_.Path(), name + "_adpcm.wav");

      Bytes expected;
      for (std::size_t at = 0; at < blocks.size(); at += blockSize) {
        const auto decoded = DecodeReferenceBlock(blocks.data() + at, channels, 64);
        for (std::size_t t = 0; t < 65; ++t)
          for (const auto& ch : decoded)
            AppendU16(expected, static_cast<std::uint16_t>(ch.predictors[t]));
      }
      EXPECT_EQ(raw, expected);
    }
  }
}
#endif

}  // namespace

}  // namespace adpcm
