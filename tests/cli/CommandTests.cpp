// adpcm-block as a user runs it: usage and versions, the bytes of encode and decode held to the
// library's own calls, pipes, per-file failures that leave nothing behind, safe outputs, info,
// compare, and the progress line on a terminal.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <regex>
#include <thread>

#include "tests/cli/CliSupport.h"

namespace adpcm::cli_tests {

namespace {

// Every way of asking for usage or versions, and every kind of command line that cannot be run:
// exit code, and which stream says what.
TEST(Command, UsageVersionsAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* out;  // a regular expression the whole standard output matches
    const char* err;  // likewise standard error
  };
  const std::string versions = std::string("adpcm-block ") + ADPCM_BLOCK_TOOLS_VERSION +
                               "\r?\nlibadpcm-block " + adpcm_block_version_string() + "\r?\n";
  const char* usage = "[^]*usage: adpcm-block encode[^]*Try 'adpcm-block --help'[^]*";
  const Case cases[] = {
      {{"--help"}, 0, "usage: adpcm-block COMMAND[^]*-9[^]*--rate HZ[^]*", ""},
      {{"-h"}, 0, "usage: adpcm-block COMMAND[^]*", ""},
      {{"encode", "--help"}, 0, "usage: adpcm-block COMMAND[^]*", ""},
      {{"--version"}, 0, versions.c_str(), ""},
      {{}, 2, "", usage},
      {{"frobnicate", "x.wav"}, 2, "", "adpcm-block: unknown command 'frobnicate'[^]*"},
      {{"encode", "--bogus", "x.wav"}, 2, "", "adpcm-block: unknown option --bogus[^]*"},
      {{"encode", "-x", "x.wav"}, 2, "", "adpcm-block: unknown option -x[^]*"},
      {{"encode", "--quality", "10", "x.wav"}, 2, "", "[^]*invalid value '10' for --quality[^]*"},
      {{"encode", "-12", "x.wav"}, 2, "", "[^]*invalid value '12'[^]*"},
      {{"encode", "-j", "0", "x.wav"}, 2, "", "[^]*invalid value '0' for -j[^]*"},
      {{"encode", "-j"}, 2, "", "[^]*-j needs a value[^]*"},
      {{"encode"}, 2, "", "adpcm-block: no file given[^]*"},
      {{"encode", "-o", "a.ima", "x.wav", "y.wav"}, 2, "", "[^]*-o takes one input file[^]*"},
      {{"decode", "--quality=3", "x.ima"}, 2, "", "[^]*--quality does not apply[^]*"},
      {{"encode", "--rate", "8000", "x.wav"}, 2, "", "[^]*--rate does not apply[^]*"},
      {{"decode", "-c", "3", "x.ima"}, 2, "", "[^]*invalid value '3' for -c[^]*"},
      {{"compare", "x.wav"}, 2, "", "[^]*compare takes two files[^]*"},
      {{"compare", "--force", "x.wav", "y.ima"}, 2, "", "[^]*--force does not apply[^]*"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const ProgramRun run = RunCli(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << run.out;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
  }
  EXPECT_TRUE(Listing(dir.Path()).empty());
}

// The blocks are the library's for the same samples and level, whatever the number of workers:
// mono and stereo, level 0 (the programs' encoder), the default and a searching level, with a
// short last piece.
TEST(Command, EncodeWritesTheLibrarysBlocksAtEveryLevelAndWorkerCount) {
  struct Case {
    int channels;
    std::vector<std::string> levelArgs;
    int quality;
  };
  const Case cases[] = {
      {1, {"-0"}, 0},
      {2, {"--quality", "0"}, 0},
      {1, {}, ADPCM_BLOCK_QUALITY_DEFAULT},
      {2, {}, ADPCM_BLOCK_QUALITY_DEFAULT},
      {1, {"--quality=5"}, 5},
      {2, {"-1"}, 1},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, level " << c.quality);
    const Bytes wave = Wave16(Signal(6000 + 17, c.channels, c.quality), c.channels);
    const Bytes expected = LibraryEncode(dir, wave, c.channels, c.quality);
    WriteFileBytes(dir / "take.wav", wave);
    const std::string output = c.channels == 1 ? "take.ima" : "take.ims";
    for (const char* workers : {"1", "3"}) {
      std::vector<std::string> args = {"encode", "-f", "-j", workers};
      args.insert(args.end(), c.levelArgs.begin(), c.levelArgs.end());
      args.push_back("take.wav");
      const ProgramRun run = RunCli(dir, args);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(ReadFileBytes(dir / output), expected) << workers << " workers";
    }
  }
}

// Standard input and output give the bytes of the file route: a WAVE file on standard input, one
// whose sizes are unknown (as sox writes into a pipe), blocks to standard output, and the decoded
// WAVE file, which is the library's decode_file output at 44100 Hz.
TEST(Command, StandardInputAndOutputGiveTheFileRoutesBytes) {
  TempDir dir;
  const std::vector<std::int16_t> samples = Signal(3000, 2, 4);
  const Bytes wave = Wave16(samples, 2);
  WriteFileBytes(dir / "take.wav", wave);
  ASSERT_EQ(RunCli(dir, {"encode", "take.wav"}).exitCode, 0);
  const Bytes blocks = ReadFileBytes(dir / "take.ims");
  EXPECT_EQ(blocks, LibraryEncode(dir, wave, 2, ADPCM_BLOCK_QUALITY_DEFAULT));

  FormatFields format;
  format.channels = 2;
  const Bytes unknownSizes = WaveBuilder()
                                 .Format(format)
                                 .Data(SampleBytes(samples), 0xFFFFFFFFll - 12000)
                                 .BuildWithRiffSize(0xFFFFFFFF);
  WriteFileBytes(dir / "pipe.wav", unknownSizes);
  for (const char* input : {"take.wav", "pipe.wav"}) {
    SCOPED_TRACE(input);
    ProgramRun run = RunCli(dir, {"encode", "-", "-o", "piped.ims"}, {.stdinFile = dir / input});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes(dir / "piped.ims"), blocks);
    fs::remove(dir / "piped.ims");
    run = RunCli(dir, {"encode", "-", "-o", "-"},
                 {.stdoutKind = StdoutKind::Pipe, .stdinFile = dir / input});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), blocks);
  }

  ASSERT_EQ(RunCli(dir, {"decode", "take.ims"}).exitCode, 0);
  const Bytes decoded = ReadFileBytes(dir / "take.dec.wav");
  ASSERT_EQ(adpcm_block_decode_file((dir / "take.ims").string().c_str(),
                                    (dir / "library.wav").string().c_str(), 2, nullptr, nullptr),
            ADPCM_BLOCK_OK);
  EXPECT_EQ(decoded, ReadFileBytes(dir / "library.wav"));
  const ProgramRun piped = RunCli(dir, {"decode", "-c", "2", "-", "-o", "-"},
                                  {.stdoutKind = StdoutKind::Pipe, .stdinFile = dir / "take.ims"});
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(Bytes(piped.out.begin(), piped.out.end()), decoded);

  // --rate changes the rate and the byte rate of the header, nothing else.
  ASSERT_EQ(RunCli(dir, {"decode", "--rate", "22050", "-o", "slow.wav", "take.ims"}).exitCode, 0);
  Bytes slow = ReadFileBytes(dir / "slow.wav");
  ASSERT_EQ(slow.size(), decoded.size());
  EXPECT_EQ(slow[24] | slow[25] << 8 | slow[26] << 16, 22050);
  EXPECT_EQ(slow[28] | slow[29] << 8 | slow[30] << 16, 22050 * 4);
  std::copy(decoded.begin() + 24, decoded.begin() + 32, slow.begin() + 24);
  EXPECT_EQ(slow, decoded);
}

// Outputs go beside the input, into -d's folder, or to -o's name; decode's are never plain .wav.
TEST(Command, OutputNames) {
  TempDir dir;
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  WriteFileBytes(dir / "in/a.wav", Wave16(Signal(500, 1, 1), 1));
  WriteFileBytes(dir / "in/b.x.wav", Wave16(Signal(500, 2, 2), 2));
  const std::string sep(1, fs::path::preferred_separator == L'\\' ? '\\' : '/');
  ASSERT_EQ(RunCli(dir, {"encode", "in" + sep + "a.wav", "in" + sep + "b.x.wav"}).exitCode, 0);
  ASSERT_EQ(
      RunCli(dir, {"decode", "-d", "out", "in" + sep + "a.ima", "in" + sep + "b.x.ims"}).exitCode,
      0);
  EXPECT_EQ(Listing(dir / "in"),
            (std::vector<std::string>{"a.ima", "a.wav", "b.x.ims", "b.x.wav"}));
  EXPECT_EQ(Listing(dir / "out"), (std::vector<std::string>{"a.dec.wav", "b.x.dec.wav"}));

  // Names of any letters, as UTF-8 arguments (on Windows through the wide command line).
  const std::string name = "\xc4\x8d\x61j \xe6\x97\xa5\xe6\x9c\xac";  // "čaj 日本"
  WriteFileBytes(dir / (name + ".wav"), Wave16(Signal(500, 1, 1), 1));
  const ProgramRun run = RunCli(dir, {"encode", "-v", name + ".wav"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find(name + ".wav -> " + name + ".ima"), std::string::npos) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / (name + ".ima")), ReadFileBytes(dir / "in/a.ima"));
}

// Each kind of bad input gives its message and exit code, and leaves the folder as it was: no
// output, no temporary file. With several files, the others are still done.
TEST(Command, BadInputsFailWithTheirMessageAndLeaveNothing) {
  FormatFields six;
  six.channels = 6;
  six.tag = 0xFFFE;
  FormatFields ima;
  ima.tag = 0x11;
  ima.bits = 4;
  ima.blockAlign = 36;
  FormatFields wide;
  wide.bits = 24;
  Bytes samples24(3 * 4000, 0x11);
  const Bytes truncated24 = [&] {
    Bytes whole = WaveBuilder().Format(wide).Data(samples24).Build();
    whole.resize(whole.size() - 1000);
    return whole;
  }();
  struct Case {
    const char* name;
    Bytes content;  // of bad.wav; empty for no such file
    std::vector<std::string> args;
    int exitCode;
    const char* err;
  };
  const Case cases[] = {
      {"missing file", {}, {"encode", "bad.wav"}, 1, "adpcm-block: bad.wav: cannot open: [^]*\n"},
      {"unknown format",
       WaveBuilder().Format(ima).Data(Bytes(360, 0)).Build(),
       {"encode", "bad.wav"},
       1,
       "adpcm-block: bad.wav: unsupported WAVE format 0x0011 \\(IMA ADPCM\\)[^]*\n"},
      {"six channels",
       WaveBuilder().Format(six, 40).Data(Bytes(1200, 0)).Build(),
       {"encode", "bad.wav"},
       1,
       "adpcm-block: bad.wav: 6 channels: only mono and stereo can be coded\r?\n"},
      {"not a WAVE file",
       Bytes(100, 'x'),
       {"encode", "bad.wav"},
       1,
       "adpcm-block: bad.wav: not a RIFF WAVE file\r?\n"},
      {"truncated 24-bit",
       truncated24,
       {"encode", "bad.wav"},
       1,
       "adpcm-block: bad.wav: the file ends inside its data chunk \\(11000 of 12000 bytes\\)\r?\n"},
      {"block file of no whole blocks",
       Bytes(37, 0),
       {"decode", "-c", "1", "bad.wav"},
       1,
       "adpcm-block: bad.wav: not a mono block file: 37 bytes are not a whole number of 36-byte "
       "blocks\r?\n"},
      {"block file of unknown channels",
       Bytes(36, 0),
       {"decode", "bad.wav"},
       1,
       "adpcm-block: bad.wav: a block file carries no channel count[^]*\n"},
      {"wrong option",
       Wave16(Signal(100, 1, 1), 1),
       {"encode", "--nope", "bad.wav"},
       2,
       "[^]*unknown option[^]*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.content.empty()) WriteFileBytes(dir / "bad.wav", c.content);
    const std::vector<std::string> before = Listing(dir.Path());
    const ProgramRun run = RunCli(dir, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.err))) << run.err;
    EXPECT_EQ(Listing(dir.Path()), before);
  }
  // Among good files, a bad one fails alone.
  TempDir dir;
  WriteFileBytes(dir / "a.wav", Wave16(Signal(700, 1, 1), 1));
  WriteFileBytes(dir / "bad.wav", truncated24);
  WriteFileBytes(dir / "c.wav", Wave16(Signal(700, 2, 2), 2));
  const ProgramRun run = RunCli(dir, {"encode", "-0", "a.wav", "bad.wav", "missing.wav", "c.wav"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(std::regex_match(
      run.err, std::regex("adpcm-block: bad.wav: [^\n]*\nadpcm-block: missing.wav: [^\n]*\n")))
      << run.err;
  EXPECT_EQ(Listing(dir.Path()),
            (std::vector<std::string>{"a.ima", "a.wav", "bad.wav", "c.ims", "c.wav"}));
}

// An existing output is kept without -f and replaced with it; an output that is the input is
// refused even with -f.
TEST(Command, ExistingOutputsNeedForceAndTheInputIsNeverAnOutput) {
  TempDir dir;
  const Bytes wave = Wave16(Signal(1000, 1, 3), 1);
  WriteFileBytes(dir / "take.wav", wave);
  WriteFileBytes(dir / "take.ima", Bytes{1, 2, 3});
  ProgramRun run = RunCli(dir, {"encode", "take.wav"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(std::regex_match(
      run.err,
      std::regex(
          "adpcm-block: take.wav: cannot create take.ima: the file exists \\(-f replaces it\\)\r?\n")))
      << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "take.ima"), (Bytes{1, 2, 3}));
  run = RunCli(dir, {"encode", "-f", "take.wav"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "take.ima"),
            LibraryEncode(dir, wave, 1, ADPCM_BLOCK_QUALITY_DEFAULT));
  run = RunCli(dir, {"decode", "-f", "take.ima", "-o", "take.ima"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(std::regex_match(run.err, std::regex("[^]*the output would replace the input\r?\n")))
      << run.err;
  EXPECT_EQ(Listing(dir.Path()), (std::vector<std::string>{"take.ima", "take.wav"}));
}

#ifndef _WIN32
// Runs `cat INPUT | adpcm-block ARGUMENTS` in dir through the shell: standard input a pipe.
ProgramRun RunCliFromPipe(const TempDir& dir, const std::string& input,
                          const std::string& arguments) {
  std::string program;
  for (const std::string& word : ProgramCommand(ADPCM_BLOCK_CLI_PATH)) program += "'" + word + "' ";
  RunOptions shell;
  shell.workDir = dir.Path();
  shell.hostProgram = true;
  return RunProgramFile("/bin/sh", {"-c", "cat " + input + " | " + program + arguments}, shell);
}
#endif

// A block file is decoded a batch of blocks at a time (its size tells the header's length up
// front), a pipe's blocks after its end (tested where a shell makes the pipe): both give the
// library's decoding, over more than one batch and a last one cut short.
TEST(Command, ABlockFileOfManyBatchesDecodesAsFromAPipe) {
  TempDir dir;
  constexpr std::size_t Frames = (2 * 4096 + 100) * ADPCM_BLOCK_FRAMES_PER_BLOCK;
  WriteFileBytes(dir / "take.wav", Wave16(Signal(Frames, 1, 5), 1));
  ASSERT_EQ(RunCli(dir, {"encode", "-0", "take.wav"}).exitCode, 0);
  ASSERT_EQ(adpcm_block_decode_file((dir / "take.ima").string().c_str(),
                                    (dir / "library.wav").string().c_str(), 1, nullptr, nullptr),
            ADPCM_BLOCK_OK);
  const Bytes expected = ReadFileBytes(dir / "library.wav");

  const ProgramRun fromFile = RunCli(dir, {"decode", "take.ima"});
  EXPECT_EQ(fromFile.exitCode, 0) << fromFile.err;
  EXPECT_EQ(ReadFileBytes(dir / "take.dec.wav"), expected);

#ifndef _WIN32  // a shell pipeline
  const ProgramRun piped = RunCliFromPipe(dir, "take.ima", "decode -c 1 - -o piped.wav");
  EXPECT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(ReadFileBytes(dir / "piped.wav"), expected);
#endif
}

#ifndef _WIN32  // a closed pipe, links, another user and signals as POSIX systems have them
// A closed standard output fails the run with the system's reason; a read-only folder refuses the
// output before anything is written.
TEST(Command, BrokenPipeAndReadOnlyFolderFail) {
  TempDir dir;
  WriteFileBytes(dir / "take.wav", Wave16(Signal(200000, 2, 5), 2));
  ProgramRun run =
      RunCli(dir, {"encode", "-0", "-o", "-", "take.wav"}, {.stdoutKind = StdoutKind::ClosedPipe});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "adpcm-block: take.wav: write error: Broken pipe\n");

  fs::create_directories(dir / "locked");
  fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(dir / "take.wav", fs::perms::all);
  run = RunCli(dir, {"encode", "-d", "locked", "take.wav"}, {.dropPrivileges = true});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "adpcm-block: take.wav: cannot create locked/take.ims: Permission denied\n");
  EXPECT_TRUE(Listing(dir / "locked").empty());
}

// Through a pipe the data chunk's size is a writer's placeholder, whatever its value (sox writes
// 0x7FFFF000, ffmpeg 0xFFFFFFFF): the data ends where the input does. A file on disk must hold
// what it claims.
TEST(Command, APipesDataEndsWithTheInput) {
  TempDir dir;
  const std::vector<std::int16_t> samples = Signal(5000, 1, 11);
  WriteFileBytes(dir / "take.wav", Wave16(samples, 1));
  ASSERT_EQ(RunCli(dir, {"encode", "take.wav"}).exitCode, 0);
  for (std::uint32_t placeholder : {0x7FFFF000u, 0xFFFFFFFFu, 0u}) {
    SCOPED_TRACE(placeholder);
    const Bytes claimed = WaveBuilder()
                              .Format()
                              .Data(SampleBytes(samples), std::int64_t{placeholder} - 10000)
                              .BuildWithRiffSize(placeholder);
    WriteFileBytes(dir / "claimed.wav", claimed);
    const ProgramRun piped = RunCliFromPipe(dir, "claimed.wav", "encode -f - -o piped.ima");
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_EQ(ReadFileBytes(dir / "piped.ima"), ReadFileBytes(dir / "take.ima"));
  }
  WriteFileBytes(dir / "claimed.wav", WaveBuilder()
                                          .Format()
                                          .Data(SampleBytes(samples), 0x7FFFF000 - 10000)
                                          .BuildWithRiffSize(0x7FFFF000));
  const ProgramRun onDisk = RunCli(dir, {"encode", "claimed.wav"});
  EXPECT_EQ(onDisk.exitCode, 1);
  EXPECT_NE(onDisk.err.find("the file ends inside its data chunk"), std::string::npos)
      << onDisk.err;
}

// Each ending signal during an encoding removes its temporary file: the folder holds what it held
// before, the run ends by the signal, and an older output of the name keeps its bytes.
TEST(Command, EndingSignalsRemoveTheTemporaryFile) {
  TempDir dir;
  WriteFileBytes(dir / "take.wav", Wave16(Signal(3 * 44100, 2, 10), 2));
  WriteFileBytes(dir / "take.ims", Bytes{7, 7, 7});
  const std::vector<std::string> before = Listing(dir.Path());
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signal);
    std::vector<std::string> command = ProgramCommand(ADPCM_BLOCK_CLI_PATH);
    for (const char* word : {"encode", "-9", "-j", "1", "-f", "take.wav"}) command.push_back(word);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.Path().c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (std::string& word : command) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    // The signal comes once the temporary file exists, while the level-9 search codes.
    bool writing = false;
    for (int wait = 0; wait < 1000 && !writing; ++wait) {
      for (const std::string& name : Listing(dir.Path()))
        writing = writing || name.ends_with(".tmp");
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(writing);
    kill(pid, signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(Listing(dir.Path()), before);
    EXPECT_EQ(ReadFileBytes(dir / "take.ims"), (Bytes{7, 7, 7}));
  }
}

// A link at the output's name is replaced, never written through; a replaced file keeps its
// permission bits.
TEST(Command, LinksAreReplacedAndPermissionsKept) {
  TempDir dir;
  const Bytes wave = Wave16(Signal(1000, 1, 6), 1);
  WriteFileBytes(dir / "take.wav", wave);
  WriteFileBytes(dir / "target", Bytes{9, 9});
  fs::create_symlink("target", dir / "take.ima");
  ASSERT_EQ(RunCli(dir, {"encode", "-f", "take.wav"}).exitCode, 0);
  EXPECT_FALSE(fs::is_symlink(dir / "take.ima"));
  EXPECT_EQ(ReadFileBytes(dir / "target"), (Bytes{9, 9}));
  fs::permissions(dir / "take.ima", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(RunCli(dir, {"encode", "-f", "-0", "take.wav"}).exitCode, 0);
  EXPECT_EQ(fs::status(dir / "take.ima").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}
#endif

// info tells a block file's channels, blocks, length and step indices, and a WAVE file's format
// and the programs' verdict with the reason.
TEST(Command, InfoDescribesBlockAndWaveFiles) {
  TempDir dir;
  WriteFileBytes(dir / "take.wav", Wave16(Signal(6400, 2, 7), 2));
  ASSERT_EQ(RunCli(dir, {"encode", "take.wav"}).exitCode, 0);
  const Bytes blocks = ReadFileBytes(dir / "take.ims");
  unsigned lowest = 255;
  unsigned highest = 0;
  for (std::size_t offset = 0; offset < blocks.size(); offset += 4) {
    if (offset % 72 >= 8) continue;  // the two header words of each block
    lowest = std::min<unsigned>(lowest, blocks[offset + 2]);
    highest = std::max<unsigned>(highest, blocks[offset + 2]);
  }
  FormatFields wide;
  wide.channels = 2;
  wide.bits = 24;
  wide.rate = 48000;
  WriteFileBytes(dir / "wide.wav", WaveBuilder().Format(wide).Data(Bytes(6 * 480, 0)).Build());
  const ProgramRun run = RunCli(dir, {"info", "take.ims", "wide.wav", "take.wav"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string expected =
      "take.ims\n"
      "  type: IMA ADPCM block file, stereo\n"
      "  channels: 2\n"
      "  blocks: 100\n"
      "  frames: 6400\n"
      "  duration: 0.145 s at 44100 Hz\n"
      "  step index: " +
      std::to_string(lowest) + " to " + std::to_string(highest) +
      "\n"
      "wide.wav\n"
      "  type: WAVE, format tag 0x0001 (PCM)\n"
      "  channels: 2\n"
      "  rate: 48000 Hz\n"
      "  bits: 24\n"
      "  frames: 480 (0.010 s)\n"
      "  adpcm-block encode: yes\n"
      "  the programs: no, encode_stereo refuses it: 24 bits, not 16; 48000 Hz, not 44100\n"
      "take.wav\n"
      "  type: WAVE, format tag 0x0001 (PCM)\n"
      "  channels: 2\n"
      "  rate: 44100 Hz\n"
      "  bits: 16\n"
      "  frames: 6400 (0.145 s)\n"
      "  adpcm-block encode: yes\n"
      "  the programs: encode_stereo takes it\n";
  std::string out = run.out;
  out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
  EXPECT_EQ(out, expected);
}

// compare gives the SNR, segmental SNR and peak error per channel as the quality measurement
// defines them, worked out here from the samples, from a block file and from its decoded WAVE
// file alike, as text and as JSON.
TEST(Command, CompareGivesTheFiguresOfEachChannel) {
  TempDir dir;
  const std::vector<std::int16_t> original = Signal(3000, 2, 8);
  WriteFileBytes(dir / "take.wav", Wave16(original, 2));
  ASSERT_EQ(RunCli(dir, {"encode", "take.wav"}).exitCode, 0);
  ASSERT_EQ(RunCli(dir, {"decode", "take.ims"}).exitCode, 0);
  const Bytes decodedWave = ReadFileBytes(dir / "take.dec.wav");
  std::vector<double> signal(2), error(2), segmentSum(2);
  std::vector<int> segments(2), peak(2);
  for (int channel = 0; channel < 2; ++channel) {
    for (std::size_t start = 0; start < 3000; start += 1024) {
      double s = 0, e = 0;
      for (std::size_t frame = start; frame < std::min<std::size_t>(3000, start + 1024); ++frame) {
        const std::size_t i = frame * 2 + static_cast<std::size_t>(channel);
        const double x = original[i];
        const double y =
            static_cast<std::int16_t>(decodedWave[46 + 2 * i] | decodedWave[47 + 2 * i] << 8);
        s += x * x;
        e += (x - y) * (x - y);
        peak[static_cast<std::size_t>(channel)] =
            std::max(peak[static_cast<std::size_t>(channel)], static_cast<int>(std::fabs(x - y)));
      }
      signal[static_cast<std::size_t>(channel)] += s;
      error[static_cast<std::size_t>(channel)] += e;
      if (s > 0) {
        segmentSum[static_cast<std::size_t>(channel)] +=
            std::clamp(10 * std::log10(s / e), -10.0, 80.0);
        ++segments[static_cast<std::size_t>(channel)];
      }
    }
  }
  const auto figure = [](double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return std::string(text);
  };
  for (const char* coded : {"take.ims", "take.dec.wav"}) {
    SCOPED_TRACE(coded);
    ProgramRun run = RunCli(dir, {"compare", "take.wav", coded});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string out = run.out;
    out.erase(std::remove(out.begin(), out.end(), '\r'), out.end());
    char line[200];
    std::string expected = "channel      snr_db      segsnr_db  peak_error\n";
    for (std::size_t c = 0; c < 2; ++c) {
      std::snprintf(line, sizeof line, "%-8zu %10s %14s %11d\n", c + 1,
                    figure(10 * std::log10(signal[c] / error[c])).c_str(),
                    figure(segmentSum[c] / segments[c]).c_str(), peak[c]);
      expected += line;
    }
    std::snprintf(line, sizeof line, "%-8s %10s %14s %11d\n", "all",
                  figure(10 * std::log10((signal[0] + signal[1]) / (error[0] + error[1]))).c_str(),
                  "-", std::max(peak[0], peak[1]));
    expected += line;
    expected += "frames   3000\n";
    EXPECT_EQ(out, expected);
    run = RunCli(dir, {"compare", "--json", "take.wav", coded});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("{\"frames\": 3000, \"channels\": [{\"channel\": 1, \"snr_db\": " +
                           figure(10 * std::log10(signal[0] / error[0])) +
                           ", \"segmental_snr_db\": " + figure(segmentSum[0] / segments[0]) +
                           ", \"peak_error\": " + std::to_string(peak[0]) + "}"),
              std::string::npos)
        << run.out;
  }
}

#ifndef _WIN32  // a pseudo-terminal from script(1)
// On a terminal, a run of more than a second draws a progress line on standard error (files,
// audio and speed); the same run with standard error in a file prints nothing there.
TEST(Command, ProgressLineOnATerminalOnly) {
  const std::string script = SCRIPT_PATH;
  if (script.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "script is not installed, and CI is set";
    GTEST_SKIP() << "script is not installed (bsdutils)";
  }
  TempDir dir;
  WriteFileBytes(dir / "take.wav", Wave16(Signal(44100, 1, 9), 1));
  // The run lasts over a second whatever the speed of the coder, the build or an emulator: its
  // input comes through a pipe that stalls for a second and a half after the first bytes.
  const std::vector<std::string> program = ProgramCommand(ADPCM_BLOCK_CLI_PATH);
  std::string command = "{ head -c 4096 take.wav; sleep 1.5; tail -c +4097 take.wav; } | ";
  for (const std::string& word : program) command += "'" + word + "' ";
  command += "encode -j 1 -o pty.ima -";
  const ProgramRun onTerminal =
      RunProgramFile(script, {"-qec", command, "/dev/null"},
                     {.workDir = dir.Path(), .hostProgram = true, .stdinFile = {}});
  // script runs the command with its standard streams on the terminal and copies the terminal's
  // bytes to its own standard output.
  RunOptions direct;
  direct.workDir = dir.Path();
  const ProgramRun redirected = RunProgramFile(
      ADPCM_BLOCK_CLI_PATH, {"encode", "-j", "1", "-o", "file.ima", "take.wav"}, direct);
  EXPECT_EQ(redirected.exitCode, 0);
  EXPECT_EQ(redirected.err, "");
  EXPECT_EQ(onTerminal.exitCode, 0) << onTerminal.out << onTerminal.err;
  EXPECT_TRUE(std::regex_search(
      onTerminal.out, std::regex("\r[01]/1 files, 0:0[0-4] of audio, [0-9.]+x real time")))
      << onTerminal.out;
  EXPECT_EQ(ReadFileBytes(dir / "pty.ima"), ReadFileBytes(dir / "file.ima"));
}
#endif

}  // namespace

}  // namespace adpcm::cli_tests
