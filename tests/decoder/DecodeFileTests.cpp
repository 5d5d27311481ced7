// decode_mono end to end: the built program in a fresh directory, its console bytes, exit code and
// the files it leaves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "texts/TextTable.h"
#include "tests/decoder/DecoderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

ProgramRun Decode(const TempDir& dir, const std::string& argument) {
  return RunProgramFile(DECODE_MONO_PATH, {argument}, RunOptions{dir.Path()});
}

std::string Done() {
  return Text(DoneText);
}

std::string Bad() {
  return Text(BadBlockFile);
}

// The WAVE decode_mono must write for a block file: the 46-byte header with both sizes, then the
// first 64 samples of every 36-byte block as the reference decoder reconstructs them.
std::vector<std::uint8_t> ExpectedWave(const std::vector<std::uint8_t>& blockFile) {
  const std::uint32_t blocks = static_cast<std::uint32_t>(blockFile.size() / 36);
  const std::uint32_t fileSize = 46 + 128 * blocks;
  std::vector<std::uint8_t> wave = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                    18, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                    2, 0, 16, 0, 0, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    wave[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>((fileSize - 8) >> (8 * i));
    wave[static_cast<std::size_t>(42 + i)] = static_cast<std::uint8_t>((fileSize - 46) >> (8 * i));
  }
  const std::vector<std::int16_t> samples = ReferenceDecodeMono(blockFile, 36);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (i % 65 == 64) continue;  // the 64th nibble of every block is dropped
    const auto raw = static_cast<std::uint16_t>(samples[i]);
    wave.push_back(static_cast<std::uint8_t>(raw & 0xFF));
    wave.push_back(static_cast<std::uint8_t>(raw >> 8));
  }
  return wave;
}

std::vector<std::uint8_t> Concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A block with varied nibbles whose header sample and step index are given.
std::vector<std::uint8_t> Block(std::int16_t sample, std::uint8_t index, std::uint8_t top, std::uint32_t seed) {
  return BlockBuilder().Header(sample, index, top).Bytes(RandomBytes(32, seed)).Build();
}

struct FileCase {
  std::string name;
  std::vector<std::uint8_t> content;
  bool accepted;
};

TEST(DecodeFile, AcceptsAndRefusesBlockFiles) {
  const std::vector<FileCase> cases = {
      {"one.ima", Block(1000, 0, 0, 1), true},
      {"noext", Block(-5, 0, 0, 2), true},
      // Only the first header word is tested; the second block starts at its own index 40.
      {"second_at_40.ima", Concat(Block(0, 0, 0, 3), Block(0, 40, 0, 4)), true},
      // A later header may even carry an index above 88 or set top bits.
      {"odd_later_header.ima", Concat(Block(7, 0, 0, 5), Block(-7, 250, 0xFF, 6)), true},
      {"first_at_1.ima", Concat(Block(0, 1, 0, 7), Block(0, 0, 0, 8)), false},
      {"top_bits.ima", Block(0, 0, 0x01, 9), false},
      {"top_bits_high.ima", Block(0, 0, 0x80, 10), false},
      {"short.ima", std::vector<std::uint8_t>(35, 0), false},
      {"long.ima", std::vector<std::uint8_t>(37, 0), false},
      {"empty.ima", {}, false},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / c.name, c.content);
    const ProgramRun run = Decode(dir, c.name);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, ExpectedDecodeConsole({{c.name, c.accepted ? Done() : Bad()}}));
    EXPECT_EQ(run.err, "");
    const std::string outName = fs::path(c.name).stem().string() + ".dec.wav";
    if (c.accepted) {
      std::vector<std::string> names = {outName, c.name};
      std::sort(names.begin(), names.end());
      EXPECT_EQ(DirectoryNames(dir.Path()), names);
      EXPECT_EQ(ReadFileBytes(dir / outName), ExpectedWave(c.content));
    } else {
      EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string>{c.name}) << "no output is created";
    }
    EXPECT_EQ(ReadFileBytes(dir / c.name), c.content);
  }
}

TEST(DecodeFile, OneBlockGivesA174ByteWave) {
  TempDir dir;
  // Header sample 1000 at index 0; first data word 77 07 F8 C3 (nibbles 7 7 7 0 8 15 3 12).
  const std::vector<std::uint8_t> block =
      BlockBuilder().Header(1000, 0).Bytes({0x77, 0x07, 0xF8, 0xC3}).Words(7, 0).Build();
  WriteFileBytes(dir / "a.ima", block);
  ASSERT_EQ(Decode(dir, "a.ima").exitCode, 0);
  const std::vector<std::uint8_t> wave = ReadFileBytes(dir / "a.dec.wav");
  ASSERT_EQ(wave.size(), 174u);
  EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 4, wave.begin() + 8), (std::vector<std::uint8_t>{166, 0, 0, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(wave.begin() + 42, wave.begin() + 46), (std::vector<std::uint8_t>{128, 0, 0, 0}));
  const std::vector<std::int16_t> samples = SamplesFromBytes(wave.data() + 46, 128);
  const std::vector<std::int16_t> first = {1000, 1011, 1041, 1104, 1113, 1105, 993, 1106, 974};
  EXPECT_EQ(std::vector<std::int16_t>(samples.begin(), samples.begin() + 9), first);
}

TEST(DecodeFile, SecondBlockStartsAtItsOwnStepIndex) {
  TempDir dir;
  // Second block: sample 0 at index 40 (step 337); nibble 1 adds 42 + 84 = 126. Decoded from
  // index 0 it would add 0 + 1 = 1 instead.
  const std::vector<std::uint8_t> file = Concat(BlockBuilder().Header(500, 0).Words(8, 0).Build(),
                                                BlockBuilder().Header(0, 40).Word({1, 0, 0, 0, 0, 0, 0, 0}).Words(7, 0).Build());
  WriteFileBytes(dir / "b.ima", file);
  ASSERT_EQ(Decode(dir, "b.ima").exitCode, 0);
  const std::vector<std::uint8_t> wave = ReadFileBytes(dir / "b.dec.wav");
  ASSERT_EQ(wave.size(), 46u + 256u);
  const std::vector<std::int16_t> samples = SamplesFromBytes(wave.data() + 46, 256);
  EXPECT_EQ(samples[64], 0);
  EXPECT_EQ(samples[65], 126);
}

TEST(DecodeFile, ReplacesAnExistingOutput) {
  TempDir dir;
  const std::vector<std::uint8_t> block = Block(42, 0, 0, 11);
  WriteFileBytes(dir / "r.ima", block);
  WriteFileBytes(dir / "r.dec.wav", std::vector<std::uint8_t>(5000, 0xAB));
  const ProgramRun run = Decode(dir, "r.ima");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedDecodeConsole({{"r.ima", Done()}}));
  EXPECT_EQ(ReadFileBytes(dir / "r.dec.wav"), ExpectedWave(block));
}

TEST(DecodeFile, RefusesItsOwnWaveOutput) {
  TempDir dir;
  WriteFileBytes(dir / "w.ima", Concat(Block(1, 0, 0, 12), Block(2, 3, 0, 13)));
  ASSERT_EQ(Decode(dir, "w.ima").exitCode, 0);
  // 46 + 128 n never divides by 36; the header word of the WAVE ("RIFF") is refused as well.
  const ProgramRun run = Decode(dir, "w.dec.wav");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedDecodeConsole({{"w.dec.wav", Bad()}}));
  EXPECT_EQ(DirectoryNames(dir.Path()), (std::vector<std::string>{"w.dec.wav", "w.ima"}));
}

TEST(DecodeFile, RefusesAFileWhoseWaveWouldOverflowTheSizeFields) {
  TempDir dir;
  // One block more than the 32-bit size fields can state: 33554432 blocks of 36 bytes, a sparse
  // file of zeros that passes the other tests and is refused before anything is read.
  const fs::path big = dir / "big.ima";
  WriteFileBytes(big, {});
  fs::resize_file(big, std::uintmax_t{33554432} * 36);
  const ProgramRun run = Decode(dir, "big.ima");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedDecodeConsole({{"big.ima", Bad()}}));
  EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string>{"big.ima"});
}

TEST(DecodeFile, GoesOnAfterARefusedFile) {
  TempDir dir;
  const std::vector<std::uint8_t> good = Block(-300, 0, 0, 14);
  WriteFileBytes(dir / "a_good.ima", good);
  WriteFileBytes(dir / "b_bad.ima", std::vector<std::uint8_t>(40, 0));
  WriteFileBytes(dir / "c_good.ima", Concat(good, good));
  const ProgramRun run = Decode(dir, "*.ima");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedDecodeConsole({{"a_good.ima", Done()}, {"b_bad.ima", Bad()}, {"c_good.ima", Done()}}));
  EXPECT_EQ(ReadFileBytes(dir / "a_good.dec.wav"), ExpectedWave(good));
  EXPECT_EQ(ReadFileBytes(dir / "c_good.dec.wav"), ExpectedWave(Concat(good, good)));
}

TEST(DecodeFile, ReadsFromThePatternsDirectoryAndWritesHere) {
  TempDir dir;
  fs::create_directory(dir / "in");
  const std::vector<std::uint8_t> block = Block(77, 0, 0, 15);
  WriteFileBytes(dir / "in" / "s.ima", block);
  const ProgramRun run = Decode(dir, "in/*.ima");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedDecodeConsole({{"s.ima", Done()}}));
  EXPECT_EQ(ReadFileBytes(dir / "s.dec.wav"), ExpectedWave(block));
  EXPECT_EQ(DirectoryNames(dir / "in"), std::vector<std::string>{"s.ima"});
}

#ifndef _WIN32  // wine makes no symbolic links (CreateSymbolicLinkW does nothing there)
// An output name that reaches the input itself, through a symbolic or a hard link, must not
// truncate it: the create fails before anything is written and the run ends with the report.
TEST(DecodeFile, RefusesAnOutputThatIsTheInput) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    const std::vector<std::uint8_t> block = Block(123, 0, 0, 16);
    WriteFileBytes(dir / "x.ima", block);
    if (symbolic) {
      fs::create_symlink("x.ima", dir / "x.dec.wav");
    } else {
      fs::create_hard_link(dir / "x.ima", dir / "x.dec.wav");
    }
    const ProgramRun run = Decode(dir, "x.ima");
    EXPECT_EQ(run.exitCode, 1);
    const std::string start = ExpectedDecodeConsole({{"x.ima", ""}});
    const std::string lineStart = start.substr(0, start.size() - 2);  // the line is left open
    ASSERT_EQ(run.out.substr(0, lineStart.size()), lineStart);
    EXPECT_TRUE(std::regex_match(run.out.substr(lineStart.size()),
                                 std::regex("Exception EFCreateError in module decode_mono" + std::string(ExecutableSuffixPattern) + " at [0-9A-F]{8}\\.\n"
                                            "Cannot create file x\\.dec\\.wav\\.\r\n")))
        << run.out;
    EXPECT_EQ(ReadFileBytes(dir / "x.ima"), block);
  }
}
#endif

#ifndef _WIN32  // needs a file size limit (setrlimit)
// A write that fails (here a disk that is full after 100 bytes) is not passed over: the run ends
// with the write error's report, with the system's reason, instead of a "done", and no partial
// output is left.
TEST(DecodeFile, ReportsAFailingWrite) {
  TempDir dir;
  WriteFileBytes(dir / "f.ima", Block(9, 0, 0, 17));
  RunOptions options{dir.Path()};
  options.fileSizeLimit = 100;
  options.stdoutKind = StdoutKind::Pipe;  // the limit would cut a console file short too
  const ProgramRun run = RunProgramFile(DECODE_MONO_PATH, {"f.ima"}, options);
  EXPECT_EQ(run.exitCode, 1);
  const std::string start = ExpectedDecodeConsole({{"f.ima", ""}});
  const std::string lineStart = start.substr(0, start.size() - 2);
  ASSERT_EQ(run.out.substr(0, lineStart.size()), lineStart);
  EXPECT_TRUE(std::regex_match(run.out.substr(lineStart.size()),
                               std::regex("Exception EWriteError in module decode_mono" + std::string(ExecutableSuffixPattern) + " at [0-9A-F]{8}\\.\n"
                                          "Stream write error: File too large\\.\r\n")))
      << run.out;
  EXPECT_EQ(DirectoryNames(dir.Path()), std::vector<std::string>{"f.ima"});
}
#endif

TEST(DecodeFile, DecodesAStereoBlockFileAsMonoHalves) {
  TempDir dir;
  ASSERT_EQ(RunProgramFile(SIGNAL_GEN_PATH, {"st.wav", "2", "1000", "sweep"}, RunOptions{dir.Path()}).exitCode, 0);
  ASSERT_EQ(RunProgramFile(ENCODE_STEREO_PATH, {"st.wav"}, RunOptions{dir.Path()}).exitCode, 0);
  const std::vector<std::uint8_t> stereo = ReadFileBytes(dir / "st.ims");
  ASSERT_EQ(stereo.size(), 16u * 72u);  // 1000 frames fill 16 pieces of 64
  const ProgramRun run = Decode(dir, "st.ims");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedDecodeConsole({{"st.ims", Done()}}));
  // Each 36-byte half is decoded as a mono block. In the first half the right channel's header
  // word is taken as a data word; the second half begins with a data word of the right channel,
  // read as a header word with whatever step index its bits 16..23 hold.
  EXPECT_EQ(ReadFileBytes(dir / "st.dec.wav"), ExpectedWave(stereo));
}

}  // namespace

}  // namespace adpcm
