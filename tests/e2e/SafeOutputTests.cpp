// Outputs are never written through a link, never left partial, never lost to a name that two
// matches share; inputs are read where their data really is, opened without waiting, and a slow
// standard output is waited for. Each test names the fault it guards against.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "texts/TextTable.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/TemporaryName.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

std::vector<std::int16_t> Samples(std::uint32_t count, int seed) {
  std::vector<std::int16_t> values(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    values[i] = static_cast<std::int16_t>((i * 977u + static_cast<std::uint32_t>(seed) * 7919u) %
                                              30000u -
                                          15000);
  }
  return values;
}

Bytes Wave(std::uint32_t frames, int seed, std::uint16_t channels = 1) {
  FormatFields format;
  format.channels = channels;
  return WaveBuilder().Format(format).Data(SampleBytes(Samples(frames * channels, seed))).Build();
}

std::string Line(const std::string& name, TextIndex prefix, TextIndex result) {
  const std::size_t spaces = name.size() >= 49 ? 1 : 50 - name.size();
  return std::string(Text(prefix)) + name + std::string(spaces, ' ') + Text(result) + "\r\n";
}

[[maybe_unused]] Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Opening(TextIndex banner) { return std::string(Text(banner)) + "\r\n\r\n"; }

// What a program writes for a file in a directory of its own, with nothing in the way: the
// output that every hazardous run below must match.
Bytes CleanOutput(const char* program, const std::string& input, const Bytes& content,
                  const std::string& output) {
  TempDir clean;
  WriteFileBytes(clean / input, content);
  const ProgramRun run = RunProgramFile(program, {input}, {.workDir = clean.Path()});
  EXPECT_EQ(run.exitCode, 0);
  return ReadFileBytes(clean / output);
}

ProgramRun RunIn(const char* program, const TempDir& dir, const std::string& argument) {
  ProgramRun run = RunProgramFile(program, {argument}, {.workDir = dir.Path()});
  EXPECT_EQ(run.err, "");
  return run;
}

#ifndef _WIN32  // wine makes no symbolic links (CreateSymbolicLinkW does nothing there)
// An existing output that is a symbolic link is replaced, never written through: the link's
// target keeps its bytes, and a dangling link creates no target somewhere else.
TEST(SafeOutput, ALinkNamedLikeTheOutputIsReplacedNeverWrittenThrough) {
  const Bytes wave = Wave(1000, 1);
  const Bytes expected = CleanOutput(ENCODE_MONO_PATH, "x.wav", wave, "x.ima");
  struct Case {
    const char* what;
    const char* target;
  };
  for (const Case c : {Case{"link to a file", "victim.txt"}, Case{"dangling link", "gone/new.txt"}}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "x.wav", wave);
    WriteFileText(dir / "victim.txt", "keep me");
    fs::create_symlink(c.target, dir / "x.ima");
    const ProgramRun run = RunIn(ENCODE_MONO_PATH, dir, "x.wav");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Opening(BannerEncodeMono) + Line("x.wav", ProgressEncode, DoneText));
    EXPECT_FALSE(fs::is_symlink(dir / "x.ima"));
    EXPECT_EQ(ReadFileBytes(dir / "x.ima"), expected);
    EXPECT_EQ(ReadFileBytes(dir / "victim.txt"), TextBytes("keep me"));
    EXPECT_FALSE(fs::exists(dir / "gone"));
  }
}
#endif

#ifndef _WIN32  // POSIX permission bits and umask
// Sets the umask of this process, which the programs it starts inherit, for one scope.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t saved_;
};

std::string Octal(mode_t mode) {
  char text[16];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
  return text;
}

// The mode bits of the name itself (a link is not followed), in octal as ls and chmod show them.
std::string ModeOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return Octal(info.st_mode & 07777);
}

// A replaced output keeps its own permission bits, not those of a new file (0666 less the umask),
// so a private 0600 output never becomes readable by everyone; a link at the output name is
// replaced as a new name is, and the file it points to keeps its mode.
TEST(SafeOutput, AReplacedOutputKeepsItsPermissionBits) {
  enum class Before { Nothing, File, LinkToFile };
  struct Case {
    const char* what;
    Before before;
    mode_t oldMode;  // of the file at the name, or of the link's target
    mode_t mask;
    mode_t expected;
  };
  const Case cases[] = {
      {"new output, umask 022", Before::Nothing, 0, 022, 0644},
      {"new output, umask 077", Before::Nothing, 0, 077, 0600},
      {"0600 output", Before::File, 0600, 022, 0600},
      {"0640 output", Before::File, 0640, 022, 0640},
      {"0666 output, umask 077", Before::File, 0666, 077, 0666},
      {"set-user-ID 04755 output: the special bits are not carried", Before::File, 04755, 022, 0755},
      {"link to a 0600 file", Before::LinkToFile, 0600, 022, 0644},
  };
  const Bytes wave = Wave(1000, 13);
  const Bytes expected = CleanOutput(ENCODE_MONO_PATH, "x.wav", wave, "x.ima");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "x.wav", wave);
    const fs::path oldFile = dir / (c.before == Before::LinkToFile ? "target.ima" : "x.ima");
    if (c.before != Before::Nothing) {
      WriteFileText(oldFile, "an earlier output");
      ASSERT_EQ(chmod(oldFile.c_str(), c.oldMode), 0);
      ASSERT_EQ(ModeOf(oldFile), Octal(c.oldMode));
    }
    if (c.before == Before::LinkToFile) fs::create_symlink("target.ima", dir / "x.ima");
    const ScopedUmask mask(c.mask);
    const ProgramRun run = RunIn(ENCODE_MONO_PATH, dir, "x.wav");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Opening(BannerEncodeMono) + Line("x.wav", ProgressEncode, DoneText));
    EXPECT_FALSE(fs::is_symlink(dir / "x.ima"));
    EXPECT_EQ(ReadFileBytes(dir / "x.ima"), expected);
    EXPECT_EQ(ModeOf(dir / "x.ima"), Octal(c.expected));
    if (c.before == Before::LinkToFile) {
      EXPECT_EQ(ModeOf(oldFile), Octal(c.oldMode));
      EXPECT_EQ(ReadFileBytes(oldFile), TextBytes("an earlier output"));
    }
  }
}
#endif

// An output that is a hard link to a later input of the same batch is replaced, so that input
// keeps its bytes (else b.wav would hold a.wav's blocks and be refused as "not a RIFF WAVE file").
TEST(SafeOutput, AHardLinkToAnotherInputKeepsThatInput) {
  TempDir dir;
  const Bytes a = Wave(700, 2);
  const Bytes b = Wave(900, 3);
  WriteFileBytes(dir / "a.wav", a);
  WriteFileBytes(dir / "b.wav", b);
  fs::create_hard_link(dir / "b.wav", dir / "a.ima");
  const ProgramRun run = RunIn(ENCODE_MONO_PATH, dir, "*.wav");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, Opening(BannerEncodeMono) + Line("a.wav", ProgressEncode, DoneText) +
                         Line("b.wav", ProgressEncode, DoneText));
  EXPECT_EQ(ReadFileBytes(dir / "b.wav"), b);
  EXPECT_EQ(ReadFileBytes(dir / "a.ima"), CleanOutput(ENCODE_MONO_PATH, "a.wav", a, "a.ima"));
  EXPECT_EQ(ReadFileBytes(dir / "b.ima"), CleanOutput(ENCODE_MONO_PATH, "b.wav", b, "b.ima"));
}

#ifndef _WIN32  // a Windows folder holds no two names that differ in letter case only (wine shows one)
// Two matches for one output name (a.WAV and a.wav): the second is skipped, so no "done" is said
// over an output that another file then replaces.
TEST(SafeOutput, ASecondMatchForTheSameOutputNameIsSkippedNotLost) {
  struct Case {
    const char* program;
    TextIndex banner;
    TextIndex prefix;
    const char* first;
    const char* second;
    const char* output;
    bool blocks;
  };
  const Case cases[] = {
      {ENCODE_MONO_PATH, BannerEncodeMono, ProgressEncode, "a.WAV", "a.wav", "a.ima", false},
      {DECODE_MONO_PATH, BannerDecodeMono, ProgressDecode, "a.IMA", "a.ima", "a.dec.wav", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    TempDir dir;
    // Byte order puts upper case first, so the first match is the one that is converted.
    const Bytes first = c.blocks ? CleanOutput(ENCODE_MONO_PATH, "s.wav", Wave(300, 4), "s.ima")
                                 : Wave(300, 4);
    const Bytes second = c.blocks ? CleanOutput(ENCODE_MONO_PATH, "s.wav", Wave(500, 5), "s.ima")
                                  : Wave(500, 5);
    WriteFileBytes(dir / c.first, first);
    WriteFileBytes(dir / c.second, second);
    const ProgramRun run = RunIn(c.program, dir, "*.*");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Opening(c.banner) + Line(c.first, c.prefix, DoneText) +
                           Line(c.second, c.prefix, OutputTaken));
    EXPECT_EQ(ReadFileBytes(dir / c.output), CleanOutput(c.program, c.first, first, c.output));
  }
}
#endif

// A data body that starts beyond 4 GiB is read at its 64-bit position, not modulo 2^32 (where the
// bytes of the chunk headers would be coded). The file is sparse.
TEST(SafeOutput, DataBeyondFourGibIsReadWhereItIs) {
  constexpr std::uint32_t JunkSize = 0xFFFFFFF0u;
  const Bytes data = SampleBytes(Samples(200, 6));
  const Bytes format = ChunkBytes({"fmt ", FormatBody({})});
  Bytes head;
  AppendId(head, "RIFF");
  // The RIFF size counts everything, modulo 2^32 like every size in the file.
  AppendU32(head, static_cast<std::uint32_t>(4 + format.size() + 8 + JunkSize + 8 + data.size()));
  AppendId(head, "WAVE");
  head.insert(head.end(), format.begin(), format.end());
  AppendId(head, "JUNK");
  AppendU32(head, JunkSize);
  Bytes tail;
  AppendId(tail, "data");
  AppendU32(tail, static_cast<std::uint32_t>(data.size()));
  tail.insert(tail.end(), data.begin(), data.end());

  TempDir dir;
  {
    // The junk between is never written: the file system keeps it as a hole where it can.
    std::ofstream big(dir / "big.wav", std::ios::binary | std::ios::trunc);
    big.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    const auto tailAt = static_cast<std::streamoff>(head.size() + JunkSize);
    ASSERT_GT(static_cast<std::uint64_t>(tailAt) + 8, std::uint64_t{1} << 32);
    big.seekp(tailAt);
    big.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
    big.close();
    ASSERT_TRUE(big.good());
    ASSERT_EQ(fs::file_size(dir / "big.wav"), static_cast<std::uint64_t>(tailAt) + tail.size());
  }
  const ProgramRun run = RunIn(ENCODE_MONO_PATH, dir, "big.wav");
  EXPECT_EQ(run.out, Opening(BannerEncodeMono) + Line("big.wav", ProgressEncode, DoneText));
  const Bytes plain = WaveBuilder().Format().Data(data).Build();
  EXPECT_EQ(ReadFileBytes(dir / "big.ima"), CleanOutput(ENCODE_MONO_PATH, "p.wav", plain, "p.ima"));
}

#ifndef _WIN32  // FIFOs and /dev/null are POSIX; WindowsProgramTests.cpp has the Windows cases
// A matched name that has become a pipe must not block the open. Anything but a regular file is
// refused like a file that cannot be opened, at once.
TEST(SafeOutput, OnlyRegularFilesAreOpenedAndNothingWaits) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  for (const fs::path& name : {dir / "pipe.wav", fs::path("/dev/null"), dir.Path()}) {
    EXPECT_THROW(TFileStream(name.string(), FileMode::OpenRead), EFOpenError) << name;
  }
}
#endif

#ifndef _WIN32  // needs a file size limit (setrlimit); WindowsProgramTests.cpp fails a run its own way
// A failed conversion (a full disk) leaves no truncated output, since a headerless block file
// cannot show that it is cut short, and keeps the good output of an earlier run as it was.
// The disk here is a file size limit, met as under `ulimit -f` (SIGXFSZ not ignored): the
// programs ignore that signal themselves, so the write fails and is reported instead of the
// signal killing them with the temporary file left behind.
TEST(SafeOutput, AFailedConversionLeavesNoPartialOutputAndKeepsAnOlderOne) {
  struct Case {
    const char* program;
    const char* input;
    const char* output;
    Bytes content;
  };
  const Case cases[] = {
      {ENCODE_MONO_PATH, "m.wav", "m.ima", Wave(200000, 7)},
      {ENCODE_STEREO_PATH, "s.wav", "s.ims", Wave(200000, 8, 2)},
      {DECODE_MONO_PATH, "d.ima", "d.dec.wav",
       CleanOutput(ENCODE_MONO_PATH, "d.wav", Wave(200000, 9), "d.ima")},
  };
  for (const Case& c : cases) {
    for (const bool older : {false, true}) {
      SCOPED_TRACE(std::string(c.output) + (older ? " over an older output" : ""));
      TempDir dir;
      WriteFileBytes(dir / c.input, c.content);
      if (older) WriteFileText(dir / c.output, "an earlier good output");
      RunOptions options{dir.Path()};
      options.fileSizeLimit = 64 * 1024;
      options.stdoutKind = StdoutKind::Pipe;
      const ProgramRun run = RunProgramFile(c.program, {c.input}, options);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(std::regex_search(run.out, std::regex("Exception EWriteError in module [a-z_]+ at "
                                                        "[0-9A-F]{8}\\.\nStream write error: File "
                                                        "too large\\.\r\n$")))
          << run.out;
      std::vector<std::string> expected{c.input};
      if (older) {
        expected.emplace_back(c.output);
        EXPECT_EQ(ReadFileBytes(dir / c.output), TextBytes("an earlier good output"));
      }
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
      }
      std::sort(names.begin(), names.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(names, expected) << "a partial or temporary file was left";
    }
  }
}
#endif

std::vector<std::string> SortedNames(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

#ifndef _WIN32  // paths past MAX_PATH (260) would need the \\?\ form, which the Windows side does not use
// An output name longer than the file system allows (255 bytes) is refused as a failure to create
// the output, before the conversion, not found out at the final rename as "Stream write error:
// File name too long."
TEST(SafeOutput, AnOutputNameTooLongForTheFileSystemIsRefusedAsACreateFailure) {
  struct Case {
    const char* program;
    TextIndex banner;
    TextIndex prefix;
    std::string input;
    std::string output;
    bool fits;  // the output name is at most 255 bytes
  };
  const Case cases[] = {
      {DECODE_MONO_PATH, BannerDecodeMono, ProgressDecode, std::string(251, 'a') + ".ima",
       std::string(251, 'a') + ".dec.wav", false},
      {ENCODE_MONO_PATH, BannerEncodeMono, ProgressEncode, std::string(253, 'a') + ".w",
       std::string(253, 'a') + ".ima", false},
      {ENCODE_STEREO_PATH, BannerEncodeStereo, ProgressEncode, std::string(255, 'a'),
       std::string(255, 'a') + ".ims", false},
      {DECODE_MONO_PATH, BannerDecodeMono, ProgressDecode, std::string(247, 'a') + ".ima",
       std::string(247, 'a') + ".dec.wav", true},
      {ENCODE_MONO_PATH, BannerEncodeMono, ProgressEncode, std::string(251, 'a') + ".wav",
       std::string(251, 'a') + ".ima", true},
      {ENCODE_STEREO_PATH, BannerEncodeStereo, ProgressEncode, std::string(251, 'a') + ".wav",
       std::string(251, 'a') + ".ims", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.output.size()) + "-byte output of " + c.program);
    const bool decode = c.banner == BannerDecodeMono;
    const bool stereo = c.banner == BannerEncodeStereo;
    const Bytes content = decode ? CleanOutput(ENCODE_MONO_PATH, "s.wav", Wave(3000, 10), "s.ima")
                                 : Wave(3000, 11, stereo ? 2 : 1);
    TempDir dir;
    WriteFileBytes(dir / c.input, content);
    const ProgramRun run = RunIn(c.program, dir, c.input);
    if (c.fits) {
      EXPECT_EQ(run.exitCode, 0);
      EXPECT_EQ(run.out, Opening(c.banner) + Line(c.input, c.prefix, DoneText));
      const char* shortOutput = decode ? "s.dec.wav" : stereo ? "s.ims" : "s.ima";
      EXPECT_EQ(ReadFileBytes(dir / c.output),
                CleanOutput(c.program, decode ? "s.ima" : "s.wav", content, shortOutput));
      EXPECT_EQ(SortedNames(dir), (std::vector<std::string>{c.output, c.input}));
      continue;
    }
    EXPECT_EQ(run.exitCode, 1);
    const std::string start = Opening(c.banner) + Text(c.prefix) + c.input + " " +
                              "Exception EFCreateError in module " +
                              fs::path(c.program).filename().string() + " at ";
    EXPECT_EQ(SortedNames(dir), std::vector<std::string>{c.input}) << "something was left behind";
    EXPECT_EQ(ReadFileBytes(dir / c.input), content);
    if (run.out.size() < start.size() + 8 || run.out.compare(0, start.size(), start) != 0) {
      ADD_FAILURE() << run.out;
      continue;
    }
    const std::string rest = run.out.substr(start.size());
    EXPECT_TRUE(std::all_of(rest.begin(), rest.begin() + 8,
                            [](char h) { return (h >= '0' && h <= '9') || (h >= 'A' && h <= 'F'); }))
        << rest;
    EXPECT_EQ(rest.substr(8), ".\nCannot create file " + c.output + ".\r\n");
  }
}
#endif

// Another run writing its output into the same directory: its hidden temporary file, here one
// that holds a good input, is passed over by a catch-all pattern and left alone.
TEST(SafeOutput, AnotherRunsTemporaryFileIsNeverTakenForAnInput) {
  struct Case {
    const char* program;
    TextIndex banner;
    TextIndex prefix;
    const char* input;
    const char* output;
    const char* pattern;
  };
  const Case cases[] = {
      {ENCODE_MONO_PATH, BannerEncodeMono, ProgressEncode, "song.wav", "song.ima", "*"},
      {ENCODE_MONO_PATH, BannerEncodeMono, ProgressEncode, "song.wav", "song.ima", "*.*"},
      {DECODE_MONO_PATH, BannerDecodeMono, ProgressDecode, "song.ima", "song.dec.wav", "*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.pattern);
    const bool decode = c.banner == BannerDecodeMono;
    const Bytes content = decode ? CleanOutput(ENCODE_MONO_PATH, "s.wav", Wave(900, 12), "s.ima")
                                 : Wave(900, 12);
    TempDir dir;
    WriteFileBytes(dir / c.input, content);
    const std::string other = (dir / (decode ? "other.dec.wav" : "other.ima")).string();
    const std::string pending = fs::path(TemporaryNameFor(other, 0)).filename().string();
    WriteFileBytes(dir / pending, content);
    const ProgramRun run = RunIn(c.program, dir, c.pattern);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, Opening(c.banner) + Line(c.input, c.prefix, DoneText));
    std::vector<std::string> expected{c.input, c.output, pending};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedNames(dir), expected);
    EXPECT_EQ(ReadFileBytes(dir / pending), content);
  }
}

#ifndef _WIN32  // a non-blocking pipe as standard output is set up with fcntl
// A standard output left non-blocking by its owner is waited for when the pipe is full: EAGAIN
// is a slower reader, not a failure.
TEST(SafeOutput, ANonBlockingStandardOutputIsWaitedFor) {
  TempDir dir;
  constexpr int Files = 120;  // about 10 KB of lines, more than the one-page pipe holds
  std::string expected = Opening(BannerEncodeMono);
  for (int i = 0; i < Files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.wav", i);
    WriteFileText(dir / name, "not audio");
    expected += Line(name, ProgressEncode, NotWave);
  }
  RunOptions options{dir.Path()};
  options.stdoutKind = StdoutKind::SlowNonBlockingPipe;
  const ProgramRun run = RunProgramFile(ENCODE_MONO_PATH, {"*.wav"}, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, expected);
}
#endif

}  // namespace

}  // namespace adpcm
