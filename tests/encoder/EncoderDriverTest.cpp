// EncodeFile in-process on crafted WAVE files: the header test, the chunk walk, the acceptance
// test, the block loop and the output name. Each run happens in a fresh current directory with
// the console captured, so the exact result line and the output file can both be checked.
#include "handlers/EncodeHandler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "console/EnvironmentSettings.h"
#include "system/Console.h"
#include "system/Exceptions.h"
#include "tests/support/WaveBuilder.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

// The console takes the system's handle of an open file: the descriptor itself on POSIX systems,
// the HANDLE behind the C run-time's descriptor on Windows.
#ifdef _WIN32
NativeHandle HandleOf(int fd) { return _get_osfhandle(fd); }
#else
constexpr int O_BINARY = 0;
NativeHandle HandleOf(int fd) { return fd; }
#endif

// What a program runs with when neither variable is set.
const adpcm_block_options ProgramSettings = SettingsFromEnvironment(nullptr, nullptr);

struct EncodeRun {
  std::string console;        // what EncodeFile wrote: its result text and line end
  bool outputExists = false;
  Bytes output;
  std::vector<std::string> files;  // the directory's names after the run
};

class CurrentDirectory {
 public:
  explicit CurrentDirectory(const fs::path& dir) : previous_(fs::current_path()) {
    fs::current_path(dir);
  }
  ~CurrentDirectory() { fs::current_path(previous_); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  fs::path previous_;
};

// Writes `files` (name -> bytes, names may hold a directory part) into a fresh directory, runs
// EncodeFile there on `found`, and collects the console text and `outputName`.
EncodeRun RunEncode(const EncoderConfig& config, const std::vector<std::pair<std::string, Bytes>>& files,
                    const FoundFile& found, const std::string& outputName) {
  TempDir work;
  TempDir consoleDir;
  for (const auto& [name, bytes] : files) {
    fs::create_directories((work / name).parent_path());
    WriteFileBytes(work / name, bytes);
  }
  const fs::path consolePath = consoleDir / "console.txt";
  const int fd = open(consolePath.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_BINARY, 0600);
  EXPECT_GE(fd, 0);
  ConsoleRedirect(HandleOf(fd), true);
  {
    CurrentDirectory here(work.Path());
    EncodeFile(config, found, ProgramSettings);
  }
  ConsoleFlush();
  ConsoleRedirect(StandardOutput(), false);
  close(fd);

  EncodeRun run;
  const Bytes text = ReadFileBytes(consolePath);
  run.console.assign(text.begin(), text.end());
  run.outputExists = fs::exists(work / outputName);
  if (run.outputExists) run.output = ReadFileBytes(work / outputName);
  for (const auto& entry : fs::recursive_directory_iterator(work.Path()))
    run.files.push_back(fs::relative(entry.path(), work.Path()).generic_string());
  std::sort(run.files.begin(), run.files.end());
  return run;
}

EncodeRun RunEncode(const EncoderConfig& config, const Bytes& wave, const std::string& outputName) {
  return RunEncode(config, {{"in.wav", wave}}, FoundFile{"in.wav", "in.wav"}, outputName);
}

std::string Line(TextIndex result) { return std::string(Text(result)) + "\r\n"; }

class EncoderDriverTest : public testing::Test {};

// ---- Sample content whose ADPCM blocks are worked out by hand ----

// Mono PCM of `bytes` bytes: sample 1 is 1000 (as far as it fits), every other sample 0.
Bytes StepData(std::size_t bytes) {
  Bytes data = SampleBytes({0, 1000});  // 00 00 E8 03
  data.resize(bytes, 0);
  return data;
}
// Its blocks: the first codes the step (A7 08 08 08 / 08 00 00 00) and returns the index to 0,
// so every later block of zeros is all zero bytes.
Bytes StepBlocks(std::size_t blocks) {
  Bytes out(blocks * 36, 0);
  const std::uint8_t words[] = {0xA7, 0x08, 0x08, 0x08, 0x08};
  std::copy(std::begin(words), std::end(words), out.begin() + 4);
  return out;
}
// One mono piece of 64 samples of 10000; its block is 10 27 00 00, zeros, F0 and leaves index 8.
Bytes Data10000() { return SampleBytes(std::vector<std::int16_t>(64, 10000)); }
Bytes Block10000() {
  Bytes out(36, 0);
  out[0] = 0x10;
  out[1] = 0x27;
  out[35] = 0xF0;
  return out;
}
// A zero piece entered at index 8: header 00 00 08 00, codes 0 8 8 0 8 0 8 0 then 9, index 0.
Bytes ZeroBlockFromIndex8() {
  Bytes out(36, 0);
  const std::uint8_t head[] = {0x00, 0x00, 0x08, 0x00, 0x80, 0x08, 0x08, 0x08, 0x09};
  std::copy(std::begin(head), std::end(head), out.begin());
  return out;
}
// Two mono blocks: 64 zero samples, then a piece whose only nonzero byte is its first, 05:
// predictor 5 at index 0 codes 11 (to 1), then 9 (to 0), then 0s.
Bytes OneSampleTailBlocks() {
  Bytes out(72, 0);
  out[36] = 0x05;
  out[40] = 0x9B;
  return out;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- The table ----

struct WalkCase {
  std::string label;
  bool stereo;
  Bytes file;
  TextIndex result;
  Bytes output;  // the expected output file when result is DoneText
  friend void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.label; }
};

FormatFields Stereo() {
  FormatFields f;
  f.channels = 2;
  return f;
}

WaveBuilder Usual(const Bytes& data) {
  WaveBuilder b;
  b.Format().Data(data);
  return b;
}

std::vector<WalkCase> WalkCases() {
  const Bytes step1000 = StepData(1000);
  const Bytes step8 = StepBlocks(8);
  std::vector<WalkCase> cases;
  auto done = [&](std::string label, Bytes file, Bytes output = {}) {
    cases.push_back({std::move(label), false, std::move(file), DoneText,
                     output.empty() ? step8 : std::move(output)});
  };
  auto bad = [&](std::string label, Bytes file, bool stereo = false) {
    cases.push_back({std::move(label), stereo, std::move(file), BadWaveFormat, {}});
  };
  auto notWave = [&](std::string label, Bytes file) {
    cases.push_back({std::move(label), false, std::move(file), NotWave, {}});
  };

  // "fmt " of 16 and "data" of D = 1000 ending the file, RIFF size 36 + D: 8 blocks, 288 bytes.
  done("UsualLayout", Usual(step1000).Build());
  // After the format chunk the RIFF count is 12 + D: up to 16 ends the walk before "data".
  for (std::size_t d = 1; d <= 4; ++d) bad("DataOf" + std::to_string(d), Usual(StepData(d)).Build());
  // Short RIFF sizes: 1..4 leave a count of 3..0 after "data"; 5 wraps it and the walk reads
  // on at the end of the file; a smaller size still stops the walk before "data".
  for (int delta = 1; delta <= 4; ++delta)
    done("RiffSizeShortBy" + std::to_string(delta), Usual(step1000).Build(-delta));
  bad("RiffSizeShortBy5", Usual(step1000).Build(-5));
  bad("RiffSizeShortBy1000", Usual(step1000).Build(-1000));
  // Long RIFF sizes: up to 12 extra leave a count of at most 16; 13 reads on past the end.
  for (int delta = 1; delta <= 12; ++delta)
    done("RiffSizeLongBy" + std::to_string(delta), Usual(step1000).Build(delta));
  bad("RiffSizeLongBy13", Usual(step1000).Build(13));
  bad("RiffSizeLongBy100", Usual(step1000).Build(100));
  bad("RiffSize16", Usual(step1000).BuildWithRiffSize(16));
  bad("RiffSize0", Usual(step1000).BuildWithRiffSize(0));

  // The header test.
  notWave("EmptyFile", {});
  notWave("ElevenBytes", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'});
  notWave("LowerCaseRiff", [&] {
    Bytes f = Usual(step1000).Build();
    f[0] = 'r';
    return f;
  }());
  notWave("RifxByteOrder", [&] {
    Bytes f = Usual(step1000).Build();
    f[3] = 'X';
    return f;
  }());
  notWave("FormAvi", [&] {
    Bytes f = Usual(step1000).Build();
    const char avi[] = "AVI ";
    std::copy(avi, avi + 4, f.begin() + 8);
    return f;
  }());
  bad("HeaderOnly", WaveBuilder().Build());
  bad("HeaderOnlyClaimingMore", WaveBuilder().BuildWithRiffSize(1000));

  // Other chunks around the data.
  done("FactBeforeData", WaveBuilder().Format().Chunk({"fact", {0xF4, 0x01, 0, 0}}).Data(step1000).Build());
  const std::vector<TestChunk> info = {{"INAM", {'a', 'b', 'c'}}, {"ICMT", {'x', 'y', 'z', '!'}}};
  done("ListBeforeFormat", WaveBuilder().List("INFO", info).Format().Data(step1000).Build());
  done("ListBetweenFormatAndData", WaveBuilder().Format().List("INFO", info).Data(step1000).Build());
  done("ListAfterData", WaveBuilder().Format().Data(step1000).List("INFO", info).Build());
  // A list costs the RIFF count 20 bytes plus its first sub-chunk's size when entered, exactly
  // what its bytes occupy, so the size tolerance is the same with a list as without.
  done("ListThenRiffSizeLongBy12", WaveBuilder().Format().List("INFO", info).Data(step1000).Build(12));
  bad("ListThenRiffSizeLongBy13", WaveBuilder().Format().List("INFO", info).Data(step1000).Build(13));
  done("ListThenRiffSizeShortBy4", WaveBuilder().Format().List("INFO", info).Data(step1000).Build(-4));
  bad("ListThenRiffSizeShortBy5", WaveBuilder().Format().List("INFO", info).Data(step1000).Build(-5));
  done("EmptyListBeforeData", WaveBuilder().Format().List("INFO", {}).Data(step1000).Build());
  // The sub-chunk that takes the list's place is an ordinary chunk, so a list directly inside
  // is skipped whole by its size, not entered.
  done("NestedList", [&] {
    Bytes innerList;
    AppendId(innerList, "INFO");
    innerList.insert(innerList.end(), {'I', 'N', 'A', 'M', 2, 0, 0, 0, 'h', 'i'});
    return WaveBuilder().Format().List("adtl", {{"LIST", innerList}, {"note", {1, 2, 3}}})
        .Data(step1000).Build();
  }());
  done("DataBeforeFormat", WaveBuilder().Data(step1000).Format().Build());

  // Pad bytes. After an odd body a zero byte followed by a chunk header with a printable
  // identifier, or by the end of the file, is a pad and passed over (costing the RIFF count one
  // byte); any other byte there starts the next header, as in a file written without pads.
  // A walk that passes over no pad reads the next header one byte early ("\0dat") and refuses
  // these files as not plain PCM.
  done("PadByteAfterOddChunk",
       WaveBuilder().Format().Chunk({"junk", {1, 2, 3}}).Raw({0}).Data(step1000).Build());
  done("OddChunkWithoutPad", WaveBuilder().Format().Chunk({"junk", {1, 2, 3}}).Data(step1000).Build());
  // The layout ffmpeg writes for a tag of even length: the value and its terminating zero make
  // an odd sub-chunk, padded inside the list, the padded sub-chunk first or last in it.
  const TestChunk paddedTitle{"INAM", {'a', 'b', 0, 0}, -1};  // size 3, then the pad
  const TestChunk software{"ISFT", {'L', 'a', 'v', 'f', '5', '9', '.', '2', '7', '.', '1', '0', '0', 0}};
  done("PaddedOddSubChunkFirstInList",
       WaveBuilder().Format().List("INFO", {paddedTitle, software}).Data(step1000).Build());
  done("PaddedOddSubChunkLastInList",
       WaveBuilder().Format().List("INFO", {software, paddedTitle}).Data(step1000).Build());
  // An odd "fmt " (a 16-byte body and one byte more) with and without its pad.
  const Bytes format17 = Concat({FormatBody({}), {0x00}});
  done("PaddedOddFormatChunk", WaveBuilder().Chunk({"fmt ", format17}).Raw({0}).Data(step1000).Build());
  done("OddFormatChunkWithoutPad", WaveBuilder().Chunk({"fmt ", format17}).Data(step1000).Build());
  // A nonzero byte is never a pad: here it starts a header "\x07dat" whose size runs past the
  // end of the file.
  bad("NonzeroByteAfterOddChunk",
      WaveBuilder().Format().Chunk({"junk", {1, 2, 3}}).Raw({7}).Data(step1000).Build());
  // Without pads a zero byte after an odd body can only start an identifier that begins with 0.
  // What would follow it as a pad, "abc" and the size's low byte 0, is no identifier, so the
  // walk reads the zero-size chunk "\0abc" where it stands and then the data.
  done("OddChunkThenIdStartingWithZero",
       WaveBuilder().Format().Chunk({"junk", {1, 2, 3}})
           .Chunk({std::string_view("\0abc", 4), {}}).Data(step1000).Build());

  // Two "data" chunks: the later one is converted, with its own size.
  done("SecondDataWins", WaveBuilder().Format().Data(Data10000()).Data(step1000).Build());
  done("SecondDataWinsShorter", WaveBuilder().Format().Data(step1000).Data(Data10000()).Build(),
       Block10000());

  // Format chunk sizes.
  done("Format18", WaveBuilder().Format({}, 18).Data(step1000).Build());
  done("Format40", WaveBuilder().Format({}, 40).Data(step1000).Build());
  bad("Format40Extensible", [&] {
    FormatFields f;
    f.tag = 0xFFFE;
    return WaveBuilder().Format(f, 40).Data(step1000).Build();
  }());
  // 16 bytes are read from a 14-byte "fmt ": the bits field comes from the next header ("da"
  // of "data"), which fails the test...
  bad("Format14", WaveBuilder().Format({}, 14).Data(step1000).Build());
  // ...unless those two bytes happen to be 10 00; the walk then moves back to the real end of
  // the 14-byte body and finds the zero-size chunk and the data.
  done("Format14LendsNextBytes",
       WaveBuilder().Format({}, 14).Chunk({std::string_view("\x10\x00zz", 4), {}}).Data(step1000).Build());
  bad("FormatCutByEndOfFile", WaveBuilder().Data(step1000).Format({}, 14).Build());

  // The acceptance test.
  auto withFormat = [&](auto change) {
    FormatFields f;
    change(f);
    return WaveBuilder().Format(f).Data(step1000).Build();
  };
  bad("Rate22050", withFormat([](FormatFields& f) { f.rate = 22050; }));
  bad("Bits8", withFormat([](FormatFields& f) { f.bits = 8; }));
  bad("FloatTag3", withFormat([](FormatFields& f) { f.tag = 3; }));
  bad("StereoToMono", withFormat([](FormatFields& f) { f.channels = 2; }));
  bad("ZeroChannels", withFormat([](FormatFields& f) { f.channels = 0; }));
  done("WrongByteRateAlone", withFormat([](FormatFields& f) { f.byteRate = 12345; }));
  done("WrongBlockAlignAlone", withFormat([](FormatFields& f) { f.blockAlign = 7; }));
  bad("MonoToStereo", Usual(step1000).Build(), true);
  bad("NoDataChunk", WaveBuilder().Format().Chunk({"fact", Bytes(40, 0)}).Build());
  bad("NoFormatChunk", WaveBuilder().Chunk({"junk", Bytes(16, 0)}).Data(step1000).Build());
  bad("EmptyData", WaveBuilder().Format().Data({}).Chunk({"junk", Bytes(8, 0)}).Build());

  // Block count and short pieces.
  // 130 bytes: two blocks; the second piece is the one sample 5 and 63 zero samples.
  done("Data130", Usual(Concat({Bytes(128, 0), {0x05, 0x00}})).Build(), OneSampleTailBlocks());
  // 129 bytes with a "LIST" straight after (no pad): the last piece takes the one data byte
  // and nothing of "LIST", so the result is the same as above.
  done("OddDataThenList",
       WaveBuilder().Format().Data(Concat({Bytes(128, 0), {0x05}})).List("INFO", info).Build(),
       OneSampleTailBlocks());
  // The same with the data padded, before the list or at the end of the file: the pad is no
  // sample either.
  const Bytes data129 = Concat({Bytes(128, 0), {0x05}});
  done("OddDataPaddedThenList",
       WaveBuilder().Format().Data(data129).Raw({0}).List("INFO", info).Build(), OneSampleTailBlocks());
  // A pad at the end of the file is passed over as well, so the RIFF size keeps the tolerance
  // of a file that ends with an even chunk: up to 12 bytes too many...
  const WaveBuilder paddedAtEnd = WaveBuilder().Format().Data(data129).Raw({0});
  done("OddDataPaddedAtEndOfFile", paddedAtEnd.Build(), OneSampleTailBlocks());
  done("OddDataPaddedAtEndThenRiffSizeLongBy12", paddedAtEnd.Build(12), OneSampleTailBlocks());
  bad("OddDataPaddedAtEndThenRiffSizeLongBy13", paddedAtEnd.Build(13));
  // ...and too few: a RIFF size that leaves out the last pad is 1 short, and the content before
  // the pad may be up to 4 short as usual. The pad is not counted where the count is used up.
  done("OddDataPaddedAtEndThenRiffSizeShortBy5", paddedAtEnd.Build(-5), OneSampleTailBlocks());
  bad("OddDataPaddedAtEndThenRiffSizeShortBy6", paddedAtEnd.Build(-6));
  // A data size that claims 1000 bytes where only one 10000 piece is present: all 8 blocks are
  // written, the missing pieces are zeros, and the step index runs on into block 1.
  done("TruncatedData",
       WaveBuilder().Format().Data(Data10000(), 1000 - 128).Build(1000 - 128),
       Concat({Block10000(), ZeroBlockFromIndex8(), Bytes(6 * 36, 0)}));

  // Sizes near 4 GiB: with 32-bit positions the end of the body would wrap back onto the
  // chunk's own header and the walk would go round for ever.
  for (const char* id : {"junk", "data", "fmt "}) {
    bad(std::string("HugeChunk_") + (id[0] == 'f' ? "fmt" : id),
        WaveBuilder().Format().Chunk({id, Bytes(16, 0), -24}).Data(step1000).BuildWithRiffSize(0xFFFFFFFF));
  }
  bad("HugeChunkInsideList",
      WaveBuilder().Format().List("INFO", {{"INAM", {}, -8}}).Data(step1000).BuildWithRiffSize(0xFFFFFFFF));
  return cases;
}

class ChunkWalkTest : public EncoderDriverTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(ChunkWalkTest, GivesTheResultAndOutput) {
  const WalkCase& c = GetParam();
  const EncoderConfig& config = c.stereo ? StereoEncoderConfig : MonoEncoderConfig;
  const std::string outputName = c.stereo ? "in.ims" : "in.ima";
  const EncodeRun run = RunEncode(config, c.file, outputName);
  EXPECT_EQ(run.console, Line(c.result));
  if (c.result == DoneText) {
    ASSERT_TRUE(run.outputExists);
    EXPECT_EQ(run.output.size(), c.output.size());
    EXPECT_EQ(run.output, c.output);
  } else {
    EXPECT_EQ(run.files, std::vector<std::string>{"in.wav"}) << "no output for a rejected file";
  }
}

INSTANTIATE_TEST_SUITE_P(EncodeFile, ChunkWalkTest, testing::ValuesIn(WalkCases()),
                         [](const auto& test) { return test.param.label; });

// Stereo: the left channel carries the 1000 step, the right is silent; the words alternate.
TEST_F(EncoderDriverTest, StereoFileGivesInterleavedBlocks) {
  std::vector<std::int16_t> frames(128, 0);
  frames[2] = 1000;  // frame 1, left
  const Bytes file = WaveBuilder().Format(Stereo()).Data(SampleBytes(frames)).Build();
  const EncodeRun run = RunEncode(StereoEncoderConfig, file, "in.ims");
  EXPECT_EQ(run.console, Line(DoneText));
  Bytes expected(72, 0);
  const std::uint8_t left0[] = {0xA7, 0x08, 0x08, 0x08};
  std::copy(std::begin(left0), std::end(left0), expected.begin() + 8);
  expected[16] = 0x08;
  EXPECT_EQ(run.output, expected);
}

// The step index runs on through the file: the second block's header carries the 8 that the
// first block's zero sample 64 left, and that block is coded from it.
TEST_F(EncoderDriverTest, StepIndexRunsOnFromBlockToBlock) {
  const Bytes file = Usual(Concat({Data10000(), Bytes(128, 0)})).Build();
  const EncodeRun run = RunEncode(MonoEncoderConfig, file, "in.ima");
  EXPECT_EQ(run.console, Line(DoneText));
  EXPECT_EQ(run.output, Concat({Block10000(), ZeroBlockFromIndex8()}));
}

// Nothing is carried over from one file to the next: the second file starts at index 0.
TEST_F(EncoderDriverTest, EachFileStartsAtIndexZero) {
  const Bytes first = Usual(Data10000()).Build();
  (void)RunEncode(MonoEncoderConfig, first, "in.ima");
  const EncodeRun run = RunEncode(MonoEncoderConfig, Usual(Data10000()).Build(), "in.ima");
  EXPECT_EQ(run.output, Block10000());
}

struct NamingCase {
  const char* label;
  bool stereo;
  std::string name;
  std::string output;
  friend void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }
};

class OutputNameTest : public EncoderDriverTest, public testing::WithParamInterface<NamingCase> {};

// The part from the last dot on is replaced; a name without a dot gets the extension appended.
TEST_P(OutputNameTest, ReplacesTheExtensionOfTheBareName) {
  const NamingCase& c = GetParam();
  const Bytes file = c.stereo ? WaveBuilder().Format(Stereo()).Data(Bytes(256, 0)).Build()
                              : Usual(Bytes(128, 0)).Build();
  const EncodeRun run = RunEncode(c.stereo ? StereoEncoderConfig : MonoEncoderConfig,
                                  {{c.name, file}}, FoundFile{c.name, c.name}, c.output);
  EXPECT_EQ(run.console, Line(DoneText));
  EXPECT_TRUE(run.outputExists);
  std::vector<std::string> names = {c.name, c.output};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(run.files, names);
}

INSTANTIATE_TEST_SUITE_P(
    EncodeFile, OutputNameTest,
    testing::Values(NamingCase{"Mono", false, "song.wav", "song.ima"},
                    NamingCase{"Stereo", true, "song.wav", "song.ims"},
                    NamingCase{"TwoDots", false, "take.2.wav", "take.2.ima"},
                    NamingCase{"NoDot", false, "recording", "recording.ima"},
                    NamingCase{"UpperCaseExtension", true, "LOUD.WAV", "LOUD.ims"}),
    [](const auto& test) { return std::string(test.param.label); });

// The matched file is opened where the search found it; the output goes to the current
// directory under the bare name, never next to the input.
TEST_F(EncoderDriverTest, OpensThePathAndWritesTheBareNameHere) {
  const Bytes file = Usual(Data10000()).Build();
  const EncodeRun run = RunEncode(MonoEncoderConfig, {{"sub.d/tone.wav", file}},
                                  FoundFile{"tone.wav", "sub.d/tone.wav"}, "tone.ima");
  EXPECT_EQ(run.console, Line(DoneText));
  EXPECT_EQ(run.output, Block10000());
  EXPECT_EQ(run.files, (std::vector<std::string>{"sub.d", "sub.d/tone.wav", "tone.ima"}));
}

// An output name that is the input itself (an input already named with the extension) cannot
// be created while the input is open: the failure is raised to the frame, and the input is
// left as it was.
TEST_F(EncoderDriverTest, OutputOverTheOpenInputRaises) {
  const Bytes file = Usual(Data10000()).Build();
  TempDir work;
  WriteFileBytes(work / "loop.ima", file);
  CurrentDirectory here(work.Path());
  EXPECT_THROW(EncodeFile(MonoEncoderConfig, FoundFile{"loop.ima", "loop.ima"}, ProgramSettings),
               EFCreateError);
  EXPECT_EQ(ReadFileBytes(work / "loop.ima"), file);
}

TEST_F(EncoderDriverTest, MissingInputRaises) {
  TempDir work;
  CurrentDirectory here(work.Path());
  EXPECT_THROW(EncodeFile(MonoEncoderConfig, FoundFile{"gone.wav", "gone.wav"}, ProgramSettings),
               EFOpenError);
  EXPECT_TRUE(fs::is_empty(work.Path()));
}

}  // namespace

}  // namespace adpcm
