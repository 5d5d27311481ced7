// The console frame as a user meets it: the built programs run in a fresh directory, and their
// exact output bytes, exit codes and files are compared. The expected texts come from the plain
// source of the texts, while the programs print them from what they carry, so a fault in how
// the texts are stored shows here too.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "texts/TextTable.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

const auto& Texts = TextTable;

std::string Banner(int entry) { return std::string(Texts[static_cast<std::size_t>(entry)]) + "\r\n\r\n"; }

// One completed per-file line: the prefix, the name, spaces up to column 50 (at least one).
std::string Line(const std::string& name, int result) {
  const std::size_t spaces = name.size() >= 49 ? 1 : 50 - name.size();
  return std::string(Texts[ProgressEncode]) + name + std::string(spaces, ' ') +
         Texts[static_cast<std::size_t>(result)] + "\r\n";
}

// Unused on Windows, where the failure reports' tests that need it are POSIX only.
[[maybe_unused]] std::string OpenLine(const std::string& name) {
  const std::size_t spaces = name.size() >= 49 ? 1 : 50 - name.size();
  return std::string(Texts[ProgressEncode]) + name + std::string(spaces, ' ');
}

// A mono 16-bit 44100 Hz PCM WAVE file of the usual layout, its samples set by seed.
std::vector<std::uint8_t> MonoWave(std::uint32_t samples, int seed) {
  std::vector<std::int16_t> values(samples);
  for (std::uint32_t i = 0; i < samples; ++i) {
    values[i] = static_cast<std::int16_t>((i * 37u + static_cast<std::uint32_t>(seed) * 1000u) % 20000u);
  }
  return WaveBuilder().Format().Data(SampleBytes(values)).Build();
}

class FrameTest : public ::testing::Test {
 protected:
  ProgramRun Run(const std::string& program, const std::vector<std::string>& args,
                 StdoutKind stdoutKind = StdoutKind::File, bool dropPrivileges = false) {
    RunOptions options;
    options.workDir = dir_.Path();
    options.stdoutKind = stdoutKind;
    options.dropPrivileges = dropPrivileges;
    ProgramRun run = RunProgramFile(program, args, options);
    EXPECT_EQ(run.err, "") << "standard error is never written";
    return run;
  }
  TempDir dir_;
};

TEST_F(FrameTest, NoArgumentPrintsBannerAndUsage) {
  struct Case {
    const char* program;
    int banner;
    int usage;
  };
  for (const Case& c : {Case{ENCODE_MONO_PATH, BannerEncodeMono, UsageEncodeMono},
                        Case{ENCODE_STEREO_PATH, BannerEncodeStereo, UsageEncodeStereo},
                        Case{DECODE_MONO_PATH, BannerDecodeMono, UsageDecodeMono}}) {
    const ProgramRun run = Run(c.program, {});
    EXPECT_EQ(run.exitCode, 0) << c.program;
    EXPECT_EQ(run.out, Banner(c.banner) + Texts[static_cast<std::size_t>(c.usage)] + "\r\n")
        << c.program;
  }
  EXPECT_TRUE(fs::is_empty(dir_.Path()));
}

TEST_F(FrameTest, NothingMatchedPrintsOnlyTheBanner) {
  fs::create_directory(dir_ / "folder");
  WriteFileText(dir_ / "folder" / "inside.txt", "x");
  for (const char* pattern : {"*.none", "missing.wav", "folder", "no-such-dir/*", "folder/"}) {
    const ProgramRun run = Run(ENCODE_MONO_PATH, {pattern});
    EXPECT_EQ(run.exitCode, 0) << pattern;
    EXPECT_EQ(run.out, Banner(BannerEncodeMono)) << pattern;
  }
}

TEST_F(FrameTest, OnlyTheFirstArgumentIsUsed) {
  WriteFileBytes(dir_ / "a.wav", MonoWave(100, 1));
  WriteFileBytes(dir_ / "b.wav", MonoWave(100, 2));
  const ProgramRun run = Run(ENCODE_MONO_PATH, {"a.wav", "b.wav"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner(BannerEncodeMono) + Line("a.wav", DoneText));
  EXPECT_TRUE(fs::exists(dir_ / "a.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "b.ima"));
}

TEST_F(FrameTest, NameFieldIsFiftyWideWithAtLeastOneSpace) {
  for (const std::size_t length : {10u, 48u, 49u, 50u, 80u}) {
    const std::string name = std::string(length - 4, 'n') + ".txt";
    WriteFileText(dir_ / name, "not a wave file");
    const ProgramRun run = Run(ENCODE_MONO_PATH, {name});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Banner(BannerEncodeMono) + Line(name, NotWave)) << length;
    fs::remove(dir_ / name);
  }
  // The spaces that the field needs, counted independently of Line().
  WriteFileText(dir_ / "ten_bytes_", "x");
  const ProgramRun run = Run(ENCODE_MONO_PATH, {"ten_bytes_"});
  EXPECT_NE(run.out.find("ten_bytes_" + std::string(40, ' ') + Texts[NotWave]), std::string::npos);
}

TEST_F(FrameTest, HiddenReadOnlyAndOtherCaseFilesAreHandledSortedByName) {
  WriteFileBytes(dir_ / ".hidden.wav", MonoWave(64, 1));
  WriteFileBytes(dir_ / "LOUD.WAV", MonoWave(64, 2));
  WriteFileBytes(dir_ / "quiet.wav", MonoWave(64, 3));
  fs::permissions(dir_ / "quiet.wav", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::create_directory(dir_ / "dir.wav");
  const ProgramRun run = Run(ENCODE_MONO_PATH, {"*.wav"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner(BannerEncodeMono) + Line(".hidden.wav", DoneText) +
                         Line("LOUD.WAV", DoneText) + Line("quiet.wav", DoneText));
  for (const char* output : {".hidden.ima", "LOUD.ima", "quiet.ima"}) {
    EXPECT_EQ(fs::file_size(dir_ / output), 36u) << output;
  }
}

TEST_F(FrameTest, PatternWithDirectoryConvertsTheMatchedFileIntoTheCurrentDirectory) {
  fs::create_directory(dir_ / "in");
  WriteFileBytes(dir_ / "in" / "a.wav", MonoWave(300, 1));
  // The reference: the same file converted where it lies.
  ASSERT_EQ(RunProgramFile(ENCODE_MONO_PATH, {"a.wav"}, {.workDir = dir_ / "in"}).exitCode, 0);
  const auto reference = ReadFileBytes(dir_ / "in" / "a.ima");
  fs::remove(dir_ / "in" / "a.ima");

  // A different file of the same bare name in the current directory must not be taken instead.
  WriteFileBytes(dir_ / "a.wav", MonoWave(300, 9));
  ProgramRun run = Run(ENCODE_MONO_PATH, {"in/*.wav"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner(BannerEncodeMono) + Line("a.wav", DoneText));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.ima"), reference);
  EXPECT_FALSE(fs::exists(dir_ / "in" / "a.ima"));

  // Nor is a missing one in the current directory a failure.
  fs::remove(dir_ / "a.wav");
  fs::remove(dir_ / "a.ima");
  run = Run(ENCODE_MONO_PATH, {(dir_ / "in" / "A.WAV").string()});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Banner(BannerEncodeMono) + Line("a.wav", DoneText));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.ima"), reference);
}

#ifndef _WIN32  // runs the program as another user to make a file unreadable
TEST_F(FrameTest, UnopenableInputEndsTheRunWithTheFailureReport) {
  WriteFileBytes(dir_ / "a.wav", MonoWave(64, 1));
  WriteFileBytes(dir_ / "b.wav", MonoWave(64, 2));
  WriteFileBytes(dir_ / "c.wav", MonoWave(64, 3));
  fs::permissions(dir_ / "b.wav", fs::perms::none);
  // Permission bits do not stop root, so the program runs as an unprivileged user.
  const ProgramRun run = Run(ENCODE_MONO_PATH, {"*.wav"}, StdoutKind::File, true);
  EXPECT_EQ(run.exitCode, 1);
  const std::string expectedStart = Banner(BannerEncodeMono) + Line("a.wav", DoneText) +
                                    OpenLine("b.wav") + "Exception EFOpenError in module encode_mono" + ExecutableSuffix + " at ";
  ASSERT_EQ(run.out.substr(0, expectedStart.size()), expectedStart);
  const std::string rest = run.out.substr(expectedStart.size());
  EXPECT_TRUE(std::regex_match(rest, std::regex("[0-9A-F]{8}\\.\nCannot open file b\\.wav\\.\r\n")))
      << rest;
  EXPECT_TRUE(fs::exists(dir_ / "a.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "b.ima"));
  EXPECT_FALSE(fs::exists(dir_ / "c.ima")) << "matches after the failure are not handled";
}
#endif

#ifndef _WIN32  // reads /proc/self/mem through a symbolic link
TEST_F(FrameTest, ReadErrorEndsTheRunWithTheFailureReport) {
  // A failing disk must not pass for a short file of silence: the read error ends the run. The
  // first page of a process's own memory is never mapped, so reading it fails with EIO.
  fs::create_symlink("/proc/self/mem", dir_ / "failing.wav");
  const ProgramRun run = Run(ENCODE_MONO_PATH, {"failing.wav"});
  EXPECT_EQ(run.exitCode, 1);
  const std::string expectedStart =
      Banner(BannerEncodeMono) + OpenLine("failing.wav") + "Exception EReadError in module encode_mono" + ExecutableSuffix + " at ";
  ASSERT_EQ(run.out.substr(0, expectedStart.size()), expectedStart) << run.out;
  EXPECT_TRUE(std::regex_match(run.out.substr(expectedStart.size()),
                               std::regex("[0-9A-F]{8}\\.\nStream read error: Input/output error\\.\r\n")))
      << run.out;
}
#endif

#ifndef _WIN32  // wine makes no symbolic links (CreateSymbolicLinkW does nothing there); WindowsProgramTests.cpp has the hard link
TEST_F(FrameTest, OutputThatIsTheInputIsRefusedAndTheInputKept) {
  const auto wave = MonoWave(640, 4);
  struct Case {
    const char* what;
    const char* input;
    void (*prepare)(const fs::path& dir);
  };
  const Case cases[] = {
      {"same name", "song.ima", [](const fs::path&) {}},
      {"hard link", "song.wav",
       [](const fs::path& dir) { fs::create_hard_link(dir / "song.wav", dir / "song.ima"); }},
      {"symbolic link", "song.wav",
       [](const fs::path& dir) { fs::create_symlink("song.wav", dir / "song.ima"); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFileBytes(dir / c.input, wave);
    c.prepare(dir.Path());
    const ProgramRun run = RunProgramFile(ENCODE_MONO_PATH, {c.input}, {.workDir = dir.Path()});
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex(std::regex_replace(Banner(BannerEncodeMono) + OpenLine(c.input),
                                               std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                            "Exception EFCreateError in module encode_mono" + ExecutableSuffixPattern + " at [0-9A-F]{8}\\.\n"
                            "Cannot create file song\\.ima\\.\r\n")))
        << c.what << ": " << run.out;
    EXPECT_EQ(ReadFileBytes(dir / c.input), wave) << c.what;
  }
}
#endif

TEST_F(FrameTest, RedirectedOutputCarriesTheSameBytesToAFileAndAPipe) {
  WriteFileBytes(dir_ / "a.wav", MonoWave(64, 1));
  WriteFileText(dir_ / "b.wav", "text");
  const ProgramRun toFile = Run(ENCODE_MONO_PATH, {"*.wav"}, StdoutKind::File);
  const ProgramRun toPipe = Run(ENCODE_MONO_PATH, {"*.wav"}, StdoutKind::Pipe);
  EXPECT_EQ(toFile.out, Banner(BannerEncodeMono) + Line("a.wav", DoneText) + Line("b.wav", NotWave));
  EXPECT_EQ(toPipe.out, toFile.out);
  EXPECT_EQ(toFile.exitCode, 0);
  EXPECT_EQ(toPipe.exitCode, 0);
}

#ifndef _WIN32  // writes standard output to /dev/full
TEST_F(FrameTest, OutputThatCannotBeWrittenEndsWithExitCodeOne) {
  WriteFileBytes(dir_ / "a.wav", MonoWave(64, 1));
  for (const StdoutKind kind : {StdoutKind::FullDevice, StdoutKind::ClosedPipe}) {
    const ProgramRun run = Run(ENCODE_MONO_PATH, {"*.wav"}, kind);
    EXPECT_EQ(run.exitCode, 1) << "killed by a signal, or the failure went unnoticed";
  }
}
#endif

}  // namespace

}  // namespace adpcm
