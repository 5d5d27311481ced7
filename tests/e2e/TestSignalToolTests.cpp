// adpcm-make-test-signal as a user meets it: usage on standard output like the converters, wrong
// arguments refused without a file, and the file it writes a plain PCM WAVE of the asked size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

struct ArgumentCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
};

ProgramRun RunTool(const std::vector<std::string>& args, const std::filesystem::path& dir) {
  RunOptions options;
  options.workDir = dir;
  return RunProgramFile(SIGNAL_GEN_PATH, args, options);
}

TEST(TestSignalTool, NoArgumentPrintsTheUsageOnStandardOutput) {
  TempDir dir;
  const ProgramRun run = RunTool({}, dir.Path());
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out.rfind("usage: adpcm-make-test-signal OUT.wav CHANNELS FRAMES", 0), 0u) << run.out;
  EXPECT_EQ(run.err, "");
}

// Before, a frame count with trailing text or a minus sign was taken ("12x" as 12, "-5" as a
// count near 2^32), and a count past 4 GiB of data wrapped the header's sizes.
TEST(TestSignalTool, WrongArgumentsAreRefusedAndWriteNothing) {
  const ArgumentCase cases[] = {
      {"too few", {"out.wav", "1"}, 2},
      {"three channels", {"out.wav", "3", "10"}, 2},
      {"channels not a number", {"out.wav", "one", "10"}, 2},
      {"frames not a number", {"out.wav", "1", "12x"}, 2},
      {"negative frames", {"out.wav", "1", "-5"}, 2},
      {"data past 4 GiB in mono", {"out.wav", "1", "2147483630"}, 2},
      {"data past 4 GiB in stereo", {"out.wav", "2", "1073741815"}, 2},
      {"unknown signal", {"out.wav", "1", "10", "pink"}, 2},
      {"too many", {"out.wav", "1", "10", "sweep", "extra"}, 2},
  };
  for (const ArgumentCase& c : cases) {
    TempDir dir;
    const ProgramRun run = RunTool(c.args, dir.Path());
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_NE(run.err.find("adpcm-make-test-signal: bad arguments"), std::string::npos) << c.what;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.wav")) << c.what;
  }
}

TEST(TestSignalTool, WritesAPlainPcmWaveOfTheAskedSize) {
  struct SizeCase {
    const char* channels;
    const char* frames;
    std::size_t dataBytes;
  };
  for (const SizeCase& c : {SizeCase{"1", "0", 0}, SizeCase{"1", "441", 882},
                            SizeCase{"2", "1000", 4000}}) {
    TempDir dir;
    const ProgramRun run = RunTool({"out.wav", c.channels, c.frames, "noise"}, dir.Path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::uint8_t> bytes = ReadFileBytes(dir.Path() / "out.wav");
    ASSERT_EQ(bytes.size(), 44 + c.dataBytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 1) << "format tag";
    EXPECT_EQ(bytes[22], c.channels[0] - '0');
    const auto le32 = [&bytes](std::size_t at) {
      return static_cast<std::size_t>(static_cast<std::uint32_t>(bytes[at]) |
                                      static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                                      static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(le32(4), 36 + c.dataBytes) << "RIFF size";
    EXPECT_EQ(le32(24), 44100u);
    EXPECT_EQ(le32(40), c.dataBytes) << "data size";
  }
}

}  // namespace

}  // namespace adpcm
