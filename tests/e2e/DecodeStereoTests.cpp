// decode_stereo as a user meets it: stereo block files from encode_stereo become stereo WAVE
// files whose frames are a standard IMA ADPCM decoder's with every 65th dropped, files that are
// no stereo block file are skipped with the program's own reason and leave nothing behind, and
// every thread count writes the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ByteOrder.h"
#include "texts/TextTable.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/SourceTexts.h"
#include "tests/support/SoxPeer.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

using Bytes = std::vector<std::uint8_t>;
using test_signals::Interleave;
using test_signals::Kind;
using test_signals::MakeChannel;

constexpr std::size_t StereoBlockBytes = 72;
constexpr std::size_t FramesKept = 64;  // of the 65 a block carries

std::string Banner() { return std::string(SourceText(BannerDecodeStereo)) + "\r\n\r\n"; }

// The console line of one file: the progress text and the name padded to 50 columns.
std::string Line(const std::string& name, const std::string& result) {
  std::string field = name;
  if (field.size() < 50) field.resize(50, ' ');
  else field += ' ';
  return std::string(SourceText(ProgressDecode)) + field + result + "\r\n";
}

// Stereo blocks as the serial encoder writes them for a left and a right signal of their own.
Bytes StereoBlocks(std::size_t blockCount, std::uint32_t seed) {
  const std::vector<std::int16_t> pcm = Interleave(MakeChannel(Kind::Mixed, blockCount, seed),
                                                   MakeChannel(Kind::Sweep, blockCount, seed + 1));
  return test_signals::EncodeReference(pcm.data(), blockCount, 2, 0, 0).blocks;
}

// The WAVE decode_stereo must write, from the reference decoder and the header laid out by hand:
// RIFF, an 18-byte fmt chunk (PCM, 2 channels, 44100 Hz, 176400 bytes a second, block align 4,
// 16 bits, no extension), and the data chunk of 64 frames per block, left sample first.
Bytes ExpectedWave(const Bytes& blocks) {
  const std::vector<std::vector<std::int16_t>> channels = ReferenceDecodeStereo(blocks);
  const std::size_t blockCount = blocks.size() / StereoBlockBytes;
  const auto dataBytes = static_cast<std::uint32_t>(blockCount * FramesKept * 4);
  Bytes wave(46);
  std::copy_n("RIFF", 4, wave.begin());
  StoreU32LE(&wave[4], 38 + dataBytes);
  std::copy_n("WAVEfmt ", 8, wave.begin() + 8);
  StoreU32LE(&wave[16], 18);
  StoreU16LE(&wave[20], 1);
  StoreU16LE(&wave[22], 2);
  StoreU32LE(&wave[24], 44100);
  StoreU32LE(&wave[28], 176400);
  StoreU16LE(&wave[32], 4);
  StoreU16LE(&wave[34], 16);
  StoreU16LE(&wave[36], 0);
  std::copy_n("data", 4, wave.begin() + 38);
  StoreU32LE(&wave[42], dataBytes);
  for (std::size_t b = 0; b < blockCount; ++b) {
    for (std::size_t t = 0; t < FramesKept; ++t) {
      for (const auto& channel : channels) {
        const auto sample = static_cast<std::uint16_t>(channel[b * 65 + t]);
        wave.push_back(static_cast<std::uint8_t>(sample));
        wave.push_back(static_cast<std::uint8_t>(sample >> 8));
      }
    }
  }
  return wave;
}

ProgramRun Decode(const TempDir& dir, const std::string& argument) {
  ProgramRun run = RunProgramFile(DECODE_STEREO_PATH, {argument}, {.workDir = dir.Path()});
  EXPECT_EQ(run.err, "");
  return run;
}

TEST(DecodeStereo, WithoutArgumentPrintsBannerAndUsage) {
  TempDir dir;
  const ProgramRun run = RunProgramFile(DECODE_STEREO_PATH, {}, {.workDir = dir.Path()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner() + SourceText(UsageDecodeStereo) + "\r\n");
}

TEST(DecodeStereo, DecodesToTheReferenceFramesWithTheStereoHeader) {
  for (const std::size_t blockCount : {std::size_t{1}, std::size_t{5}, std::size_t{700}}) {
    SCOPED_TRACE(blockCount);
    TempDir dir;
    const Bytes blocks = StereoBlocks(blockCount, 11);
    WriteFileBytes(dir / "take.ims", blocks);
    const ProgramRun run = Decode(dir, "take.ims");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Banner() + Line("take.ims", "done"));
    EXPECT_EQ(ReadFileBytes(dir / "take.dec.wav"), ExpectedWave(blocks));
  }
}

#ifndef _WIN32  // sox is the build machine's program: started from wine it does not take the folder it is given
// sox, a decoder that shares nothing with ours, reads the same blocks wrapped as an IMA ADPCM
// WAVE file (block align 72, 65 frames a block); dropping its every 65th frame must give our data.
TEST(DecodeStereo, EqualsSoxWithEvery65thFrameDropped) {
  const std::string sox = SOX_PATH;
  if (sox.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed, and CI is set";
    GTEST_SKIP() << "sox is not installed (apt-get install sox)";
  }
  TempDir dir;
  const Bytes blocks = StereoBlocks(300, 5);
  WriteFileBytes(dir / "take.ims", blocks);
  ASSERT_EQ(Decode(dir, "take.ims").exitCode, 0);
  WriteFileBytes(dir / "wrapped.wav", ImaAdpcmWave(blocks, 2));
  const Bytes raw = SoxDecodeToRaw(sox, dir.Path(), "wrapped.wav");
  ASSERT_EQ(raw.size(), blocks.size() / StereoBlockBytes * 65 * 4);
  Bytes kept;
  for (std::size_t frame = 0; frame * 4 < raw.size(); ++frame) {
    if (frame % 65 == 64) continue;
    kept.insert(kept.end(), raw.begin() + static_cast<std::ptrdiff_t>(frame * 4),
                raw.begin() + static_cast<std::ptrdiff_t>(frame * 4 + 4));
  }
  const Bytes wave = ReadFileBytes(dir / "take.dec.wav");
  ASSERT_GE(wave.size(), 46u);
  EXPECT_EQ(Bytes(wave.begin() + 46, wave.end()), kept);
}
#endif

TEST(DecodeStereo, FilesThatAreNoStereoBlockFileAreSkippedWithoutOutput) {
  Bytes rightStartsAt3 = StereoBlocks(2, 3);
  rightStartsAt3[6] = 3;  // bits 16..23 of the right channel's header word
  Bytes leftHighByte = StereoBlocks(2, 3);
  leftHighByte[3] = 0x80;  // bits 24..31 of the left channel's header word
  struct Case {
    const char* what;
    Bytes content;
  };
  const Case cases[] = {
      {"empty", {}},
      {"one byte short of a block", Bytes(71, 0)},
      {"one byte over a block", Bytes(73, 0)},
      {"a mono block's size", Bytes(36, 0)},
      {"right channel not at step index 0", rightStartsAt3},
      {"left header word with high bits", leftHighByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "x.ims", c.content);
    const ProgramRun run = Decode(dir, "x.ims");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Banner() + Line("x.ims", SourceText(BadStereoBlockFile)));
    EXPECT_FALSE(std::filesystem::exists(dir / "x.dec.wav"));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path())) ++entries;
    EXPECT_EQ(entries, 1u) << "only the input is left";
  }
}

TEST(DecodeStereo, AnOutputThatCannotBeCreatedEndsTheRunWithTheFailureReport) {
  TempDir dir;
  std::filesystem::create_directory(dir / "out.dec.wav");  // the output name is taken by a folder
  WriteFileBytes(dir / "out.ims", StereoBlocks(3, 1));
  const ProgramRun run = Decode(dir, "out.ims");
  EXPECT_EQ(run.exitCode, 1);
  const std::string start = Banner() + std::string(SourceText(ProgressDecode));
  ASSERT_EQ(run.out.rfind(start, 0), 0u) << run.out;
  EXPECT_NE(run.out.find("Exception EFCreateError in module decode_stereo" + std::string(ExecutableSuffix) + " at "), std::string::npos)
      << run.out;
  EXPECT_TRUE(run.out.ends_with(".\nCannot create file out.dec.wav.\r\n")) << run.out;
}

TEST(DecodeStereo, EveryThreadCountWritesTheSameBytes) {
  // More than one batch per thread, and a last batch that is short.
  const Bytes blocks = StereoBlocks(5 * 2048 + 77, 21);
  const Bytes expected = ExpectedWave(blocks);
  for (const char* workers : {"1", "2", "3", "4"}) {
    SCOPED_TRACE(workers);
    SetEnvironmentValue("ADPCM_WORKERS", workers);
    TempDir dir;
    WriteFileBytes(dir / "long.ims", blocks);
    EXPECT_EQ(Decode(dir, "long.ims").exitCode, 0);
    EXPECT_EQ(ReadFileBytes(dir / "long.dec.wav"), expected);
    RemoveEnvironmentValue("ADPCM_WORKERS");
  }
}

}  // namespace

}  // namespace adpcm
