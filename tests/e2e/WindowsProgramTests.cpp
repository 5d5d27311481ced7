// What the Windows build must do as Windows programs, run as a user runs them (under wine in the
// cross build): lines in exactly CR LF whatever standard output is, the suite's own wildcard
// matching instead of the system's, names outside ASCII, links at an output's name replaced and
// never written through, and no temporary file or partial output after a failure.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "texts/TextTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> MonoWave(std::uint32_t samples, int seed) {
  std::vector<std::int16_t> values(samples);
  for (std::uint32_t i = 0; i < samples; ++i) {
    values[i] = static_cast<std::int16_t>((i * 53u + static_cast<std::uint32_t>(seed) * 977u) % 24000u);
  }
  return WaveBuilder().Format().Data(SampleBytes(values)).Build();
}

fs::path Utf8Path(const std::string& name) { return fs::path(std::u8string(name.begin(), name.end())); }

// The names in a directory, in UTF-8.
std::vector<std::string> Entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  return names;
}

class WindowsProgramTest : public ::testing::Test {
 protected:
  ProgramRun Run(const std::string& program, const std::string& arg,
                 StdoutKind kind = StdoutKind::File) {
    RunOptions options;
    options.workDir = dir_.Path();
    options.stdoutKind = kind;
    ProgramRun run = RunProgramFile(program, {arg}, options);
    EXPECT_EQ(run.err, "") << "standard error is never written";
    return run;
  }
  TempDir dir_;
};

// Every line of the output ends in one CR and one LF; text mode would have made CR CR LF of the
// programs' own CR LF.
void ExpectCrLfLines(const std::string& out) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.find("\r\r"), std::string::npos);
  for (std::size_t at = out.find('\n'); at != std::string::npos; at = out.find('\n', at + 1)) {
    ASSERT_GT(at, 0u);
    EXPECT_EQ(out[at - 1], '\r') << "a bare LF at byte " << at;
  }
  EXPECT_TRUE(out.ends_with("\r\n"));
}

TEST_F(WindowsProgramTest, LinesEndInExactlyCrLfToAFileAndToAPipe) {
  WriteFileBytes(dir_ / "a.wav", MonoWave(1000, 1));
  WriteFileText(dir_ / "b.wav", "not a wave file at all");
  for (const StdoutKind kind : {StdoutKind::File, StdoutKind::Pipe}) {
    const ProgramRun run = Run(ENCODE_MONO_PATH, "*.wav", kind);
    EXPECT_EQ(run.exitCode, 0);
    ExpectCrLfLines(run.out);
    EXPECT_NE(run.out.find(std::string(Text(BannerEncodeMono)) + "\r\n\r\n"), std::string::npos);
  }
  // The usage text carries CR LF of its own inside: still never CR CR LF.
  RunOptions options;
  options.workDir = dir_.Path();
  const ProgramRun usage = RunProgramFile(DECODE_MONO_PATH, {}, options);
  EXPECT_EQ(usage.exitCode, 0);
  ExpectCrLfLines(usage.out);
}

// The system's own matching would also try each name's short 8.3 form, where "a.wavx" is
// "A~1.WAV" and matches "*.wav".
TEST_F(WindowsProgramTest, PatternMatchesTheLongNameOnly) {
  WriteFileBytes(dir_ / "x.wav", MonoWave(640, 2));
  WriteFileBytes(dir_ / "a.wavx", MonoWave(640, 3));
  WriteFileBytes(dir_ / "Longer Name.WAVE", MonoWave(640, 4));
  const ProgramRun run = Run(ENCODE_MONO_PATH, "*.wav");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("x.wav"), std::string::npos);
  EXPECT_EQ(run.out.find("a.wavx"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Longer"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::exists(dir_ / "x.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "a.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "Longer Name.ima"));
}

TEST_F(WindowsProgramTest, PatternWithBackslashReadsThatFolderAndWritesHere) {
  fs::create_directory(dir_ / "takes");
  WriteFileBytes(dir_ / "takes" / "t.wav", MonoWave(640, 5));
  const ProgramRun run = Run(ENCODE_MONO_PATH, "takes\\*.WAV");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(fs::exists(dir_ / "t.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "takes" / "t.ima"));
}

// A name with letters outside ASCII (and outside any one ANSI code page) is found, converted,
// printed in UTF-8 and written under the same letters; its blocks are those of the same input
// under a plain name.
TEST_F(WindowsProgramTest, NonAsciiNameConvertsAndPrints) {
  const std::string base = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xCE\xB1";  // Grüße 日本 α
  const std::vector<std::uint8_t> wave = MonoWave(5000, 6);
  WriteFileBytes(dir_.Path() / Utf8Path(base + ".wav"), wave);
  const ProgramRun run = Run(ENCODE_MONO_PATH, "*.wav");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find(base + ".wav"), std::string::npos) << run.out;
  ASSERT_TRUE(fs::exists(dir_.Path() / Utf8Path(base + ".ima"))) << testing::PrintToString(Entries(dir_.Path()));

  TempDir plain;
  WriteFileBytes(plain / "plain.wav", wave);
  RunOptions options;
  options.workDir = plain.Path();
  EXPECT_EQ(RunProgramFile(ENCODE_MONO_PATH, {"plain.wav"}, options).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path() / Utf8Path(base + ".ima")), ReadFileBytes(plain / "plain.ima"));

  // The name given as the argument itself, not through a pattern, and back to WAVE.
  const ProgramRun decode = Run(DECODE_MONO_PATH, base + ".ima");
  EXPECT_EQ(decode.exitCode, 0);
  EXPECT_NE(decode.out.find(base + ".ima"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_.Path() / Utf8Path(base + ".dec.wav")));
}

// A symbolic link at the output's name is replaced by the output; the file it pointed to keeps
// its bytes.
TEST_F(WindowsProgramTest, SymbolicLinkAtTheOutputIsReplacedNotWrittenThrough) {
  WriteFileBytes(dir_ / "x.wav", MonoWave(2000, 7));
  WriteFileText(dir_ / "precious.bin", "keep me");
  std::error_code linkError;
  fs::create_symlink("precious.bin", dir_ / "x.ima", linkError);
  if (linkError) GTEST_SKIP() << "this system makes no symbolic link here: " << linkError.message();
  const ProgramRun run = Run(ENCODE_MONO_PATH, "x.wav");
  EXPECT_EQ(run.exitCode, 0) << run.out;
  EXPECT_FALSE(fs::is_symlink(dir_ / "x.ima"));
  EXPECT_EQ(fs::file_size(dir_ / "x.ima"), 36u * 32u);  // 2000 samples: 32 blocks
  const auto kept = ReadFileBytes(dir_ / "precious.bin");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep me");
}

// The input under another name (a hard link) is refused as the output before anything is
// written, and the input stays whole.
TEST_F(WindowsProgramTest, InputUnderAnotherNameIsRefusedAsOutput) {
  const std::vector<std::uint8_t> wave = MonoWave(2000, 8);
  WriteFileBytes(dir_ / "x.wav", wave);
  std::error_code linkError;
  fs::create_hard_link(dir_ / "x.wav", dir_ / "x.ima", linkError);
  if (linkError) GTEST_SKIP() << "this system makes no hard link here: " << linkError.message();
  const ProgramRun run = Run(ENCODE_MONO_PATH, "x.wav");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Cannot create file x.ima."), std::string::npos) << run.out;
  EXPECT_EQ(ReadFileBytes(dir_ / "x.wav"), wave);
  EXPECT_EQ(Entries(dir_.Path()).size(), 2u) << testing::PrintToString(Entries(dir_.Path()));
}

// An output that cannot take its name after every byte was written (another program holds the
// old output open without letting it be replaced) fails the run, and leaves neither a temporary
// file nor a partial output: the old output is as it was.
TEST_F(WindowsProgramTest, FailureAfterWritingLeavesNoTemporaryFileOrPartialOutput) {
  WriteFileBytes(dir_ / "x.wav", MonoWave(50000, 9));
  WriteFileText(dir_ / "x.ima", "older output");
  const HANDLE holder = CreateFileW((dir_ / "x.ima").wstring().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  const ProgramRun run = Run(ENCODE_MONO_PATH, "x.wav");
  CloseHandle(holder);
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("Cannot create file x.ima."), std::string::npos) << run.out;
  const auto old = ReadFileBytes(dir_ / "x.ima");
  EXPECT_EQ(std::string(old.begin(), old.end()), "older output");
  EXPECT_EQ(Entries(dir_.Path()).size(), 2u) << testing::PrintToString(Entries(dir_.Path()));
}

// The output's name is a folder: refused before anything is written, and nothing is left.
TEST_F(WindowsProgramTest, FolderAtTheOutputIsRefusedAndNothingIsLeft) {
  WriteFileBytes(dir_ / "x.wav", MonoWave(2000, 10));
  fs::create_directory(dir_ / "x.ima");
  const ProgramRun run = Run(ENCODE_MONO_PATH, "x.wav");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("Cannot create file x.ima."), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_empty(dir_ / "x.ima"));
  EXPECT_EQ(Entries(dir_.Path()).size(), 2u) << testing::PrintToString(Entries(dir_.Path()));
}

}  // namespace

}  // namespace adpcm
