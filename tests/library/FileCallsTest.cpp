// libadpcm-block's file calls: bad arguments and refused files each give their code and leave the
// caller's files exactly as they were; an output path that is a link is replaced, never written
// through; the outputs equal the programs' byte for byte on every worker count and are judged by
// the serial encoder, the reference decoder and sox; calls on two threads at once give what they
// give one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "adpcm_block.h"
#include "tests/library/LibraryTestSupport.h"
#include "tests/support/SoxPeer.h"
#include "tests/support/TestBlocks.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

using library_tests::AllKernels;
using library_tests::FileBytes;
using library_tests::OptionsFor;
using library_tests::PaddedSamples;
using library_tests::ReferenceBlocks;
using library_tests::ReferenceFrames;
using library_tests::Signal;

// The most blocks whose WAVE file still fits 32-bit size fields: (2^32 - 1 - 46) / (128 x
// channels).
constexpr std::uint64_t MaxMonoBlocks = 33554431;
constexpr std::uint64_t MaxStereoBlocks = 16777215;

adpcm_block_options Workers(unsigned workers) {
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.workers = workers;
  return options;
}

// The frames of a test signal: `pieces` whole pieces and `extra` frames more.
std::vector<std::int16_t> Frames(int channels, std::size_t pieces, std::size_t extra,
                                 std::uint32_t seed) {
  std::vector<std::int16_t> pcm = Signal(test_signals::Kind::Mixed, pieces + 1, channels, seed);
  pcm.resize((pieces * 64 + extra) * static_cast<std::size_t>(channels));
  return pcm;
}

Bytes PcmWave(const std::vector<std::int16_t>& pcm, std::uint16_t channels) {
  FormatFields format;
  format.channels = channels;
  return WaveBuilder().Format(format).Data(FileBytes(pcm)).Build();
}

// The WAVE file the decoders must write, from the layout alone: a 46-byte header whose "fmt "
// chunk of 18 bytes says PCM, `channels` channels, 44100 Hz, 16 bits, then the frames.
Bytes ExpectedWave(const std::vector<std::int16_t>& frames, std::uint16_t channels) {
  const auto dataBytes = static_cast<std::uint32_t>(frames.size() * 2);
  Bytes out;
  AppendId(out, "RIFF");
  AppendU32(out, 38 + dataBytes);
  AppendId(out, "WAVE");
  AppendId(out, "fmt ");
  AppendU32(out, 18);
  AppendU16(out, 1);
  AppendU16(out, channels);
  AppendU32(out, 44100);
  AppendU32(out, 44100u * 2u * channels);
  AppendU16(out, static_cast<std::uint16_t>(2 * channels));
  AppendU16(out, 16);
  AppendU16(out, 0);
  AppendId(out, "data");
  AppendU32(out, dataBytes);
  const Bytes samples = SampleBytes(frames);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

// Every entry under dir, without following links: its kind, a link's target, a file's link count
// and bytes (a file over 1 MiB by its size alone, so a sparse file of a gigabyte is not read).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      entries[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      entries[name] = "folder";
    } else {
      const std::uintmax_t size = fs::file_size(entry.path());
      std::string value = "file, links " + std::to_string(fs::hard_link_count(entry.path()));
      if (size > (1u << 20)) {
        value += ", size " + std::to_string(size);
      } else {
        const Bytes bytes = ReadFileBytes(entry.path());
        value += ", bytes " + std::string(bytes.begin(), bytes.end());
      }
      entries[name] = value;
    }
  }
  return entries;
}

// ---- Bad arguments and refused files -------------------------------------------------------

enum class Call { Encode, Decode };

struct BadCase {
  const char* label;
  Call call;
  int channels;
  std::function<void(const fs::path& dir)> setUp;  // makes the caller's files
  std::optional<std::string> input;                // a name in the folder; nullopt: NULL
  std::optional<std::string> output;
  adpcm_block_error expected;
  bool badOptions = false;
};

const Bytes& MonoWave() {
  static const Bytes wave = PcmWave(Frames(1, 40, 5, 1), 1);
  return wave;
}
const Bytes& StereoWave() {
  static const Bytes wave = PcmWave(Frames(2, 40, 5, 2), 2);
  return wave;
}
// Block files from the serial encoder: each starts at step index 0.
const Bytes& MonoBlocks() {
  static const Bytes blocks = ReferenceBlocks(Signal(test_signals::Kind::Mixed, 30, 1, 3), 1);
  return blocks;
}
const Bytes& StereoBlocks() {
  static const Bytes blocks = ReferenceBlocks(Signal(test_signals::Kind::Mixed, 30, 2, 4), 2);
  return blocks;
}

// A good input, and an older output under "out" that a refusal must leave alone.
std::function<void(const fs::path&)> Files(const Bytes& input, const char* inputName = "in") {
  return [input, inputName](const fs::path& dir) {
    WriteFileBytes(dir / inputName, input);
    WriteFileText(dir / "out", "an older output\n");
  };
}

Bytes WithWord(Bytes blocks, std::size_t offset, std::uint32_t word) {
  StoreU32LE(blocks.data() + offset, word);
  return blocks;
}

// A sparse block file of `blocks` blocks of blockBytes, every byte zero: its size alone refuses it.
std::function<void(const fs::path&)> SparseBlockFile(std::uint64_t blocks,
                                                     std::uint64_t blockBytes) {
  return [blocks, blockBytes](const fs::path& dir) {
    const fs::path path = dir / "in";
    WriteFileBytes(path, {});
    fs::resize_file(path, blocks * blockBytes);
  };
}

std::vector<BadCase> BadCases() {
  const auto monoWave = Files(MonoWave());
  const auto stereoWave = Files(StereoWave());
  const auto monoBlocks = Files(MonoBlocks());
  const auto stereoBlocks = Files(StereoBlocks());
  FormatFields eightBits;
  eightBits.bits = 8;
  FormatFields halfRate;
  halfRate.rate = 22050;
  FormatFields floatTag;
  floatTag.tag = 3;
  FormatFields stereo;
  stereo.channels = 2;
  const Bytes samples = FileBytes(Frames(1, 4, 0, 5));
  const auto wave = [](const Bytes& file) { return Files(file); };

  std::vector<BadCase> cases = {
      // Arguments: checked before anything is opened.
      {"EncodeNullInput", Call::Encode, 1, monoWave, std::nullopt, "out",
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"EncodeNullOutput", Call::Encode, 1, monoWave, "in", std::nullopt,
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"DecodeNullInput", Call::Decode, 1, monoBlocks, std::nullopt, "out",
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"DecodeNullOutput", Call::Decode, 1, monoBlocks, "in", std::nullopt,
       ADPCM_BLOCK_ERROR_NULL_POINTER},
      {"EncodeNoChannels", Call::Encode, 0, monoWave, "in", "out", ADPCM_BLOCK_ERROR_CHANNELS},
      {"EncodeThreeChannels", Call::Encode, 3, monoWave, "in", "out", ADPCM_BLOCK_ERROR_CHANNELS},
      {"DecodeNegativeChannels", Call::Decode, -1, monoBlocks, "in", "out",
       ADPCM_BLOCK_ERROR_CHANNELS},
      {"DecodeThreeChannels", Call::Decode, 3, monoBlocks, "in", "out", ADPCM_BLOCK_ERROR_CHANNELS},
      {"EncodeBadOptions", Call::Encode, 1, monoWave, "in", "out", ADPCM_BLOCK_ERROR_OPTION, true},
      {"DecodeBadOptions", Call::Decode, 1, monoBlocks, "in", "out", ADPCM_BLOCK_ERROR_OPTION,
       true},
      // Inputs that cannot be opened.
      {"EncodeMissingInput", Call::Encode, 1, monoWave, "gone", "out",
       ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT},
      {"DecodeMissingInput", Call::Decode, 2, stereoBlocks, "gone", "out",
       ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT},
      {"EncodeInputIsAFolder", Call::Encode, 1,
       [](const fs::path& dir) { fs::create_directory(dir / "in"); }, "in", "out",
       ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT},
      {"DecodeInputIsAFolder", Call::Decode, 1,
       [](const fs::path& dir) { fs::create_directory(dir / "in"); }, "in", "out",
       ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT},
      // Outputs that cannot be created.
      {"EncodeOutputInAMissingFolder", Call::Encode, 1, monoWave, "in", "missing/out",
       ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT},
      {"DecodeOutputInAMissingFolder", Call::Decode, 2, stereoBlocks, "in", "missing/out",
       ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT},
      {"EncodeOutputIsAFolder", Call::Encode, 2,
       [](const fs::path& dir) {
         WriteFileBytes(dir / "in", StereoWave());
         fs::create_directory(dir / "out");
       },
       "in", "out", ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT},
      {"DecodeEmptyOutputName", Call::Decode, 1, monoBlocks, "in", "",
       ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT},
      // The output is the input, under its own name or another.
      {"EncodeOutputIsTheInput", Call::Encode, 1, monoWave, "in", "in",
       ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT},
      {"DecodeOutputIsTheInput", Call::Decode, 2, stereoBlocks, "in", "in",
       ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT},
      {"EncodeOutputIsAHardLinkToTheInput", Call::Encode, 1,
       [](const fs::path& dir) {
         WriteFileBytes(dir / "in", MonoWave());
         fs::create_hard_link(dir / "in", dir / "out");
       },
       "in", "out", ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT},
      {"DecodeOutputIsAHardLinkToTheInput", Call::Decode, 1,
       [](const fs::path& dir) {
         WriteFileBytes(dir / "in", MonoBlocks());
         fs::create_hard_link(dir / "in", dir / "out");
       },
       "in", "out", ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT},
#ifndef _WIN32  // wine makes no symbolic links (CreateSymbolicLinkW does nothing there)
      {"EncodeOutputIsASymbolicLinkToTheInput", Call::Encode, 2,
       [](const fs::path& dir) {
         WriteFileBytes(dir / "in", StereoWave());
         fs::create_symlink("in", dir / "out");
       },
       "in", "out", ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT},
#endif
      // Refused WAVE files.
      {"NotWaveShort", Call::Encode, 1, wave(Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V'}),
       "in", "out", ADPCM_BLOCK_ERROR_NOT_WAVE},
      {"NotWaveEmpty", Call::Encode, 2, wave(Bytes{}), "in", "out", ADPCM_BLOCK_ERROR_NOT_WAVE},
      {"NotWaveRiffOfAnotherForm", Call::Encode, 1, wave([&] {
         Bytes file = WaveBuilder().Format().Data(samples).Build();
         std::copy_n("AVI ", 4, file.begin() + 8);
         return file;
       }()),
       "in", "out", ADPCM_BLOCK_ERROR_NOT_WAVE},
      {"NotWaveBlockFile", Call::Encode, 1, wave(MonoBlocks()), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_WAVE},
      {"WaveEightBits", Call::Encode, 1,
       wave(WaveBuilder().Format(eightBits).Data(samples).Build()), "in", "out",
       ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      {"WaveHalfRate", Call::Encode, 1, wave(WaveBuilder().Format(halfRate).Data(samples).Build()),
       "in", "out", ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      {"WaveFloatTag", Call::Encode, 1, wave(WaveBuilder().Format(floatTag).Data(samples).Build()),
       "in", "out", ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      {"WaveStereoForMono", Call::Encode, 1, stereoWave, "in", "out",
       ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      {"WaveMonoForStereo", Call::Encode, 2, monoWave, "in", "out", ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      {"WaveWithoutFormatChunk", Call::Encode, 1, wave(WaveBuilder().Data(samples).Build()), "in",
       "out", ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      // The RIFF size claims 100 bytes more than the file holds: the walk runs into its end.
      {"WaveWalkPastTheEnd", Call::Encode, 1, wave(WaveBuilder().Format().Data(samples).Build(100)),
       "in", "out", ADPCM_BLOCK_ERROR_WAVE_FORMAT},
      {"WaveWithoutDataChunk", Call::Encode, 1,
       wave(WaveBuilder().Format().Chunk({"LIST", Bytes{'I', 'N', 'F', 'O'}}).Build()), "in", "out",
       ADPCM_BLOCK_ERROR_NO_DATA_CHUNK},
      {"WaveWithAnEmptyDataChunk", Call::Encode, 2,
       wave(WaveBuilder().Format(stereo).Data(Bytes{}).Build()), "in", "out",
       ADPCM_BLOCK_ERROR_NO_DATA_CHUNK},
      // A RIFF size that ends the walk before the "data" chunk (4 bytes of data after a 16-byte
      // "fmt " leave a count of 16).
      {"WaveDataBeyondTheRiffSize", Call::Encode, 1,
       wave(WaveBuilder().Format().Data(Bytes{1, 2, 3, 4}).Build()), "in", "out",
       ADPCM_BLOCK_ERROR_NO_DATA_CHUNK},
      // Refused block files.
      {"MonoEmpty", Call::Decode, 1, Files(Bytes{}), "in", "out", ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"StereoEmpty", Call::Decode, 2, Files(Bytes{}), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"MonoOneByteShort", Call::Decode, 1,
       Files(Bytes(MonoBlocks().begin(), MonoBlocks().end() - 1)), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"Mono35Bytes", Call::Decode, 1, Files(Bytes(35, 0)), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"Mono37Bytes", Call::Decode, 1, Files(Bytes(37, 0)), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"MonoFirstStepIndex1", Call::Decode, 1, Files(WithWord(MonoBlocks(), 0, 0x00010000)), "in",
       "out", ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"MonoFirstHeaderTopBits", Call::Decode, 1, Files(WithWord(MonoBlocks(), 0, 0x01000000)),
       "in", "out", ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"Stereo36Bytes", Call::Decode, 2, Files(Bytes(36, 0)), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"Stereo108Bytes", Call::Decode, 2, Files(Bytes(108, 0)), "in", "out",
       ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"StereoLeftStepIndex1", Call::Decode, 2, Files(WithWord(StereoBlocks(), 0, 0x00010000)),
       "in", "out", ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"StereoRightStepIndex40", Call::Decode, 2, Files(WithWord(StereoBlocks(), 4, 0x00281234)),
       "in", "out", ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      {"StereoRightHeaderTopBits", Call::Decode, 2, Files(WithWord(StereoBlocks(), 4, 0x80000000)),
       "in", "out", ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE},
      // A WAVE file that would pass 4 GiB: one block more than the size fields can tell.
      {"MonoWaveOver4GiB", Call::Decode, 1, SparseBlockFile(MaxMonoBlocks + 1, 36), "in", "out",
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE},
      {"StereoWaveOver4GiB", Call::Decode, 2, SparseBlockFile(MaxStereoBlocks + 1, 72), "in", "out",
       ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE},
  };
  return cases;
}

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.label; }

class FileCallRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(FileCallRefuses, WithItsCodeAndLeavesEveryFileAsItWas) {
  const BadCase& c = GetParam();
  TempDir dir;
  c.setUp(dir.Path());
  const auto before = Snapshot(dir.Path());
  const std::string input = c.input ? (dir / *c.input).string() : std::string();
  const std::string output = !c.output           ? std::string()
                             : c.output->empty() ? std::string()
                                                 : (dir / *c.output).string();
  adpcm_block_options options = Workers(2);
  if (c.badOptions) options.workers = ADPCM_BLOCK_MAX_WORKERS + 1;
  const char* in = c.input ? input.c_str() : nullptr;
  const char* out = c.output ? output.c_str() : nullptr;
  const adpcm_block_error got = c.call == Call::Encode
                                    ? adpcm_block_encode_file(in, out, c.channels, &options, nullptr)
                                    : adpcm_block_decode_file(in, out, c.channels, &options, nullptr);
  EXPECT_EQ(got, c.expected) << adpcm_block_strerror(got);
  EXPECT_EQ(Snapshot(dir.Path()), before);
}

INSTANTIATE_TEST_SUITE_P(Library, FileCallRefuses, testing::ValuesIn(BadCases()),
                         [](const auto& test) { return std::string(test.param.label); });

// The same refusals without options: the defaults change nothing of the checks.
TEST(FileCalls, NullOptionsAreTheDefaults) {
  TempDir dir;
  WriteFileBytes(dir / "in.wav", MonoWave());
  const std::string in = (dir / "in.wav").string();
  const std::string out = (dir / "in.ima").string();
  ASSERT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), 1, nullptr, nullptr), ADPCM_BLOCK_OK);
  EXPECT_EQ(ReadFileBytes(dir / "in.ima"),
            ReferenceBlocks(PaddedSamples(FileBytes(Frames(1, 40, 5, 1)), 1), 1));
  EXPECT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), 2, nullptr, nullptr),
            ADPCM_BLOCK_ERROR_WAVE_FORMAT);
}

// The file calls walk the chunks as the programs do: a tag list as ffmpeg writes it, whose odd
// sub-chunk carries a pad byte, is passed over and the samples behind it are encoded.
TEST(FileCalls, PadByteAfterAnOddChunkIsPassedOver) {
  const std::vector<std::int16_t> pcm = Frames(2, 3, 9, 7);
  FormatFields stereo;
  stereo.channels = 2;
  const Bytes tagged =
      WaveBuilder()
          .Format(stereo)
          .List("INFO", {{"INAM", {'a', 'b', 0, 0}, -1},  // "ab" and its zero: 3 bytes, one pad
                         {"ISFT", {'L', 'a', 'v', 'f', 0, 0}}})
          .Data(FileBytes(pcm))
          .Build();
  TempDir dir;
  WriteFileBytes(dir / "in.wav", tagged);
  const std::string in = (dir / "in.wav").string();
  const std::string out = (dir / "in.ims").string();
  ASSERT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), 2, nullptr, nullptr), ADPCM_BLOCK_OK);
  EXPECT_EQ(ReadFileBytes(dir / "in.ims"), ReferenceBlocks(PaddedSamples(FileBytes(pcm), 2), 2));
}

// ---- Safe outputs ----------------------------------------------------------------------------

// An output path that is a symbolic or a hard link to another file gets a file of its own; the
// file it led to keeps its bytes.
TEST(FileCalls, AnOutputThatIsALinkIsReplacedNotWrittenThrough) {
#ifdef _WIN32  // wine makes no symbolic links (CreateSymbolicLinkW does nothing there)
  for (const bool symbolic : {false}) {
#else
  for (const bool symbolic : {true, false}) {
#endif
    TempDir dir;
    WriteFileBytes(dir / "in.ima", StereoBlocks());
    WriteFileText(dir / "precious.wav", "not to be touched\n");
    if (symbolic) {
      fs::create_symlink("precious.wav", dir / "out.wav");
    } else {
      fs::create_hard_link(dir / "precious.wav", dir / "out.wav");
    }
    const std::string in = (dir / "in.ima").string();
    const std::string out = (dir / "out.wav").string();
    ASSERT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 2, nullptr, nullptr), ADPCM_BLOCK_OK);
    EXPECT_FALSE(fs::is_symlink(dir / "out.wav"));
    EXPECT_EQ(ReadFileBytes(dir / "out.wav"), ExpectedWave(ReferenceFrames(StereoBlocks(), 2), 2));
    const Bytes kept = ReadFileBytes(dir / "precious.wav");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "not to be touched\n");
    EXPECT_EQ(fs::hard_link_count(dir / "precious.wav"), 1u);
    EXPECT_EQ(Snapshot(dir.Path()).size(), 3u);  // no temporary file is left
  }
}

#ifndef _WIN32  // a full disk is made with a file size limit (setrlimit)
// A write that fails (a full disk) leaves no output and no temporary file, and an older output
// stays as it was.
TEST(FileCalls, AFailingWriteLeavesNothing) {
  TempDir dir;
  const Bytes wave = PcmWave(Frames(2, 5000, 0, 9), 2);
  WriteFileBytes(dir / "in.wav", wave);
  WriteFileText(dir / "out.ims", "an older output\n");
  const auto before = Snapshot(dir.Path());
  const std::string in = (dir / "in.wav").string();
  const std::string out = (dir / "out.ims").string();
  adpcm_block_error got = ADPCM_BLOCK_OK;
  {
    FileSizeLimit limit(64 * 1024);
    got = adpcm_block_encode_file(in.c_str(), out.c_str(), 2, nullptr, nullptr);
  }
  EXPECT_EQ(got, ADPCM_BLOCK_ERROR_WRITE) << adpcm_block_strerror(got);
  EXPECT_EQ(Snapshot(dir.Path()), before);
}
#endif

// ---- The report and the check ----------------------------------------------------------------

// A program that prints failures in words gets the platform's own message: the file's name, or
// the system's reason for a failed write.
TEST(FileCalls, TheReportCarriesTheFailuresMessage) {
  TempDir dir;
  WriteFileBytes(dir / "in.ims", StereoBlocks());
  fs::create_directory(dir / "taken.wav");
  char message[256];
  adpcm_block_file_report report;
  ASSERT_EQ(adpcm_block_file_report_init(&report, message, sizeof message), ADPCM_BLOCK_OK);
  const std::string in = (dir / "in.ims").string();
  const std::string missing = (dir / "missing.ims").string();
  const std::string taken = (dir / "taken.wav").string();

  EXPECT_EQ(adpcm_block_decode_file(missing.c_str(), taken.c_str(), 2, nullptr, &report),
            ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT);
  EXPECT_EQ(std::string(message), "Cannot open file " + missing);
  EXPECT_EQ(adpcm_block_decode_file(in.c_str(), taken.c_str(), 2, nullptr, &report),
            ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT);
  EXPECT_EQ(std::string(message), "Cannot create file " + taken);

  const Bytes wave = PcmWave(Frames(2, 5000, 0, 9), 2);
  WriteFileBytes(dir / "in.wav", wave);
  const std::string out = (dir / "out.ims").string();
#ifndef _WIN32  // a full disk is made with a file size limit (setrlimit)
  {
    FileSizeLimit limit(64 * 1024);
    EXPECT_EQ(adpcm_block_encode_file((dir / "in.wav").c_str(), out.c_str(), 2, nullptr, &report),
              ADPCM_BLOCK_ERROR_WRITE);
  }
  EXPECT_EQ(std::string(message), "Stream write error: File too large");
#endif

  // A buffer too small for the message gets its start, NUL-ended.
  char shortMessage[7];
  adpcm_block_file_report cut;
  ASSERT_EQ(adpcm_block_file_report_init(&cut, shortMessage, sizeof shortMessage), ADPCM_BLOCK_OK);
  EXPECT_EQ(adpcm_block_check_block_file(missing.c_str(), 2, &cut),
            ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT);
  EXPECT_EQ(std::string(shortMessage), "Cannot");

  // A success leaves the message as it was.
  std::strcpy(message, "untouched");
  EXPECT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 2, nullptr, &report), ADPCM_BLOCK_OK);
  EXPECT_EQ(std::string(message), "untouched");
}

TEST(FileCalls, AReportThatCannotBeTakenIsRefusedBeforeAnythingIsOpened) {
  TempDir dir;
  WriteFileBytes(dir / "in.ims", StereoBlocks());
  const std::string in = (dir / "in.ims").string();
  const std::string out = (dir / "out.wav").string();
  adpcm_block_file_report report{};
  report.size = sizeof report - 1;  // from a version that knew a smaller report
  EXPECT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 2, nullptr, &report),
            ADPCM_BLOCK_ERROR_OPTION);
  report.size = sizeof report;
  report.message = nullptr;
  report.message_size = 8;
  EXPECT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 2, nullptr, &report),
            ADPCM_BLOCK_ERROR_NULL_POINTER);
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
  EXPECT_EQ(adpcm_block_file_report_init(nullptr, nullptr, 0), ADPCM_BLOCK_ERROR_NULL_POINTER);
  EXPECT_EQ(adpcm_block_file_report_init(&report, nullptr, 4), ADPCM_BLOCK_ERROR_NULL_POINTER);
}

// The header's order of argument checks, one fault against another: first
// ADPCM_BLOCK_ERROR_OPTION (the options, or a report's size), then ADPCM_BLOCK_ERROR_CHANNELS, then
// ADPCM_BLOCK_ERROR_NULL_POINTER (a path, or a report's NULL message of non-zero size). The check
// call takes no options and no output path, so those faults are no faults to it. Every refusal
// opens nothing, creates nothing and leaves the report's message as it was.
// Regression: a report {size, NULL, 5} with channels 3 gave ADPCM_BLOCK_ERROR_NULL_POINTER.
TEST(FileCalls, ArgumentFaultsAreCheckedInTheHeadersOrder) {
  enum class Options { Good, TooManyWorkers, SizeTooSmall };
  enum class Report { None, Good, SizeTooSmall, NullMessage };
  struct Case {
    Options options;
    Report report;
    int channels;
    bool nullInput;
    bool nullOutput;
    adpcm_block_error expected;       // encode_file and decode_file
    adpcm_block_error expectedCheck;  // check_block_file (on a good block file)
  };
  constexpr adpcm_block_error Option = ADPCM_BLOCK_ERROR_OPTION;
  constexpr adpcm_block_error Channels = ADPCM_BLOCK_ERROR_CHANNELS;
  constexpr adpcm_block_error Null = ADPCM_BLOCK_ERROR_NULL_POINTER;
  constexpr adpcm_block_error Ok = ADPCM_BLOCK_OK;
  const Case cases[] = {
      // Every fault at once: the options come first.
      {Options::TooManyWorkers, Report::NullMessage, 3, true, true, Option, Channels},
      {Options::SizeTooSmall, Report::NullMessage, 3, true, true, Option, Channels},
      {Options::TooManyWorkers, Report::SizeTooSmall, 3, true, true, Option, Option},
      // The report's size is an option fault, ahead of the channels and the pointers.
      {Options::Good, Report::SizeTooSmall, 3, true, true, Option, Option},
      {Options::Good, Report::SizeTooSmall, 1, true, false, Option, Option},
      // Channels ahead of every pointer fault.
      {Options::Good, Report::NullMessage, 3, false, false, Channels, Channels},
      {Options::Good, Report::NullMessage, 0, true, true, Channels, Channels},
      {Options::Good, Report::None, -1, true, false, Channels, Channels},
      {Options::Good, Report::Good, 3, false, true, Channels, Channels},
      // The pointer faults, alone or together.
      {Options::Good, Report::NullMessage, 1, false, false, Null, Null},
      {Options::Good, Report::NullMessage, 1, true, true, Null, Null},
      {Options::Good, Report::Good, 1, true, false, Null, Null},
      {Options::Good, Report::None, 1, false, true, Null, Ok},
      // Faults the check call cannot have.
      {Options::TooManyWorkers, Report::Good, 1, false, false, Option, Ok},
      {Options::SizeTooSmall, Report::None, 1, false, true, Option, Ok},
  };
  TempDir dir;
  WriteFileBytes(dir / "in.wav", MonoWave());
  WriteFileBytes(dir / "in.ima", MonoBlocks());
  const auto before = Snapshot(dir.Path());
  const std::string wave = (dir / "in.wav").string();
  const std::string blocks = (dir / "in.ima").string();
  const std::string out = (dir / "out").string();
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(row++));
    adpcm_block_options options;
    adpcm_block_options_init(&options);
    if (c.options == Options::TooManyWorkers) options.workers = ADPCM_BLOCK_MAX_WORKERS + 1;
    if (c.options == Options::SizeTooSmall) {
      options.size = offsetof(adpcm_block_options, workers) + sizeof(unsigned) - 1;
    }
    char message[32] = "untouched";
    adpcm_block_file_report report;
    ASSERT_EQ(adpcm_block_file_report_init(&report, message, sizeof message), ADPCM_BLOCK_OK);
    if (c.report == Report::SizeTooSmall) report.size = sizeof report - 1;
    if (c.report == Report::NullMessage) report = {sizeof report, nullptr, 5};
    adpcm_block_file_report* const reportArg = c.report == Report::None ? nullptr : &report;
    const char* const outArg = c.nullOutput ? nullptr : out.c_str();

    EXPECT_EQ(adpcm_block_encode_file(c.nullInput ? nullptr : wave.c_str(), outArg, c.channels,
                                      &options, reportArg),
              c.expected);
    EXPECT_EQ(adpcm_block_decode_file(c.nullInput ? nullptr : blocks.c_str(), outArg, c.channels,
                                      &options, reportArg),
              c.expected);
    EXPECT_EQ(adpcm_block_check_block_file(c.nullInput ? nullptr : blocks.c_str(), c.channels,
                                           reportArg),
              c.expectedCheck);
    EXPECT_STREQ(message, "untouched");
    EXPECT_EQ(Snapshot(dir.Path()), before);
  }
}

// A block file's size follows the "data" chunk's claim, not the WAVE file's size: a header alone
// that claims N bytes gives 36 x channels bytes for every 128 x channels bytes claimed, a last
// partial piece counting whole, all silence (code 0 at step index 0 is an all-zero block).
TEST(FileCalls, TheBlockFileFollowsTheClaimedDataSize) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t claimed;
    std::uintmax_t blockBytes;
  };
  // The RIFF size counts the claim too; from 4 bytes down it would end the walk before "data".
  const Case cases[] = {
      {1, 6, 36},  {1, 128, 36},  {1, 129, 72},  {1, 1000000, 7813 * 36},
      {2, 8, 72},  {2, 256, 72},  {2, 257, 144}, {2, 1000000, 3907 * 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.claimed) + " bytes");
    TempDir dir;
    FormatFields format;
    format.channels = c.channels;
    const Bytes wave = WaveBuilder().Format(format).Data(Bytes{}, c.claimed).Build(c.claimed);
    ASSERT_EQ(wave.size(), 44u);
    WriteFileBytes(dir / "in.wav", wave);
    const std::string in = (dir / "in.wav").string();
    const std::string out = (dir / "out").string();
    ASSERT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), c.channels, nullptr, nullptr),
              ADPCM_BLOCK_OK);
    ASSERT_EQ(fs::file_size(dir / "out"), c.blockBytes);
    const Bytes blocks = ReadFileBytes(dir / "out");
    EXPECT_TRUE(std::all_of(blocks.begin(), blocks.end(), [](std::uint8_t b) { return b == 0; }));
  }
}

// The check refuses exactly what the decode call refuses, and creates nothing.
TEST(FileCalls, TheCheckAnswersAsTheDecodeCall) {
  struct Case {
    const char* what;
    Bytes content;
    int channels;
  };
  const Case cases[] = {
      {"stereo blocks", StereoBlocks(), 2},
      {"mono blocks", MonoBlocks(), 1},
      {"empty", {}, 2},
      {"not whole blocks", Bytes(StereoBlocks().begin(), StereoBlocks().end() - 1), 2},
      {"right channel not at index 0", WithWord(StereoBlocks(), 4, 0x00010000), 2},
      {"mono blocks read as stereo, odd count", Bytes(MonoBlocks().begin(), MonoBlocks().begin() + 36 * 3), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "in", c.content);
    const std::string in = (dir / "in").string();
    const std::string out = (dir / "out.wav").string();
    const adpcm_block_error checked = adpcm_block_check_block_file(in.c_str(), c.channels, nullptr);
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
    EXPECT_EQ(checked, adpcm_block_decode_file(in.c_str(), out.c_str(), c.channels, nullptr, nullptr));
  }
  TempDir dir;
  EXPECT_EQ(adpcm_block_check_block_file((dir / "none").string().c_str(), 2, nullptr),
            ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT);
  EXPECT_EQ(adpcm_block_check_block_file(nullptr, 2, nullptr), ADPCM_BLOCK_ERROR_NULL_POINTER);
  EXPECT_EQ(adpcm_block_check_block_file((dir / "none").string().c_str(), 3, nullptr),
            ADPCM_BLOCK_ERROR_CHANNELS);
}

// The WAVE check refuses exactly what the encode call refuses, with the same code, takes what it
// takes, and creates nothing: every refused WAVE file of the table above, and good files of both
// channel counts, each also asked for with the other count.
TEST(FileCalls, TheWaveCheckAnswersAsTheEncodeCall) {
  std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> inputs = {
      {"mono WAVE", Files(MonoWave())}, {"stereo WAVE", Files(StereoWave())}};
  for (const BadCase& c : BadCases()) {
    if (c.call != Call::Encode) continue;
    if (c.expected == ADPCM_BLOCK_ERROR_NOT_WAVE || c.expected == ADPCM_BLOCK_ERROR_WAVE_FORMAT ||
        c.expected == ADPCM_BLOCK_ERROR_NO_DATA_CHUNK) {
      inputs.emplace_back(c.label, c.setUp);
    }
  }
  ASSERT_GT(inputs.size(), 8u) << "the table of refused WAVE files is missing";
  for (const auto& [label, setUp] : inputs) {
    for (const int channels : {1, 2}) {
      SCOPED_TRACE(label + ", " + std::to_string(channels) + " channels");
      TempDir dir;
      setUp(dir.Path());
      const std::string in = (dir / "in").string();
      const std::string out = (dir / "new.ima").string();
      const auto before = Snapshot(dir.Path());
      const adpcm_block_error checked = adpcm_block_check_wave_file(in.c_str(), channels, nullptr);
      EXPECT_EQ(Snapshot(dir.Path()), before);
      EXPECT_EQ(checked, adpcm_block_encode_file(in.c_str(), out.c_str(), channels, nullptr, nullptr));
    }
  }
  // Failures and bad arguments, with the failure's message in the report.
  TempDir dir;
  const std::string missing = (dir / "none").string();
  char message[256] = "untouched";
  adpcm_block_file_report report;
  ASSERT_EQ(adpcm_block_file_report_init(&report, message, sizeof message), ADPCM_BLOCK_OK);
  EXPECT_EQ(adpcm_block_check_wave_file(missing.c_str(), 1, &report),
            ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT);
  EXPECT_EQ(std::string(message), "Cannot open file " + missing);
  fs::create_directory(dir / "folder");
  EXPECT_EQ(adpcm_block_check_wave_file((dir / "folder").string().c_str(), 2, nullptr),
            ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT);
  EXPECT_EQ(adpcm_block_check_wave_file(nullptr, 2, nullptr), ADPCM_BLOCK_ERROR_NULL_POINTER);
  EXPECT_EQ(adpcm_block_check_wave_file(missing.c_str(), 0, nullptr), ADPCM_BLOCK_ERROR_CHANNELS);
  report.size = sizeof report - 1;
  EXPECT_EQ(adpcm_block_check_wave_file(missing.c_str(), 1, &report), ADPCM_BLOCK_ERROR_OPTION);
}

// ---- The programs' bytes, on every worker count ------------------------------------------------

class FileCallsLikeThePrograms : public testing::TestWithParam<unsigned> {};

// Runs program on `name` in dir with ADPCM_WORKERS set to the test's worker count; it must say
// done.
void RunLikeAUser(const std::string& program, const fs::path& dir, const std::string& name,
                  unsigned workers) {
  ScopedEnvironment env("ADPCM_WORKERS", std::to_string(workers));
  RunOptions options;
  options.workDir = dir;
  const ProgramRun run = RunProgramFile(program, {name}, options);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  ASSERT_NE(run.out.find("done"), std::string::npos) << run.out;
}

// 3 batches and a bit on one thread, a dozen on four, and a last piece 17 frames long.
constexpr std::size_t LongPieces = 9000;

TEST_P(FileCallsLikeThePrograms, EncodeMonoAndStereo) {
  const unsigned workers = GetParam();
  for (const int channels : {1, 2}) {
    TempDir dir;
    const std::vector<std::int16_t> pcm = Frames(channels, LongPieces, 17, 20 + workers);
    WriteFileBytes(dir / "song.wav", PcmWave(pcm, static_cast<std::uint16_t>(channels)));
    const std::string ext = channels == 1 ? ".ima" : ".ims";
    RunLikeAUser(channels == 1 ? ENCODE_MONO_PATH : ENCODE_STEREO_PATH, dir.Path(), "song.wav",
                 workers);
    const adpcm_block_options options = Workers(workers);
    const std::string in = (dir / "song.wav").string();
    const std::string out = (dir / ("library" + ext)).string();
    ASSERT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), channels, &options, nullptr), ADPCM_BLOCK_OK);
    const Bytes ours = ReadFileBytes(out);
    EXPECT_EQ(ours, ReadFileBytes(dir / ("song" + ext))) << channels << " channels";
    EXPECT_EQ(ours, ReferenceBlocks(PaddedSamples(FileBytes(pcm), channels), channels))
        << channels << " channels";
  }
}

TEST_P(FileCallsLikeThePrograms, DecodeMono) {
  const unsigned workers = GetParam();
  TempDir dir;
  const Bytes blocks = ReferenceBlocks(Signal(test_signals::Kind::Mixed, LongPieces, 1, 30), 1);
  WriteFileBytes(dir / "song.ima", blocks);
  RunLikeAUser(DECODE_MONO_PATH, dir.Path(), "song.ima", workers);
  const adpcm_block_options options = Workers(workers);
  const std::string in = (dir / "song.ima").string();
  const std::string out = (dir / "library.wav").string();
  ASSERT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 1, &options, nullptr), ADPCM_BLOCK_OK);
  const Bytes ours = ReadFileBytes(out);
  EXPECT_EQ(ours, ReadFileBytes(dir / "song.dec.wav"));
  EXPECT_EQ(ours, ExpectedWave(ReferenceFrames(blocks, 1), 1));
}

INSTANTIATE_TEST_SUITE_P(Library, FileCallsLikeThePrograms, testing::Values(1u, 2u, 3u, 4u),
                         [](const auto& test) { return std::to_string(test.param) + "_workers"; });

// ---- Stereo decoding ---------------------------------------------------------------------------

// Blocks the encoders write, and random blocks after a first block at step index 0: every
// header bit pattern later in the file (indices above 88, bits 24..31 set) is decoded as the
// reference decoder decodes it.
std::vector<std::pair<std::string, Bytes>> StereoBlockFiles() {
  Bytes random = RandomBlocks(2 * 5000, 11);
  StoreU32LE(random.data(), LoadU32LE(random.data()) & 0xFFFF);
  StoreU32LE(random.data() + 4, LoadU32LE(random.data() + 4) & 0xFFFF);
  return {
      {"encoded", ReferenceBlocks(Signal(test_signals::Kind::Mixed, LongPieces, 2, 40), 2)},
      {"full_scale", ReferenceBlocks(Signal(test_signals::Kind::FullScaleSquare, 300, 2, 41), 2)},
      {"random", random},
      {"one_block", ReferenceBlocks(Signal(test_signals::Kind::Sweep, 1, 2, 42), 2)},
  };
}

TEST(FileCalls, DecodesStereoAsTheReferenceDecoder) {
  for (const auto& [label, blocks] : StereoBlockFiles()) {
    TempDir dir;
    WriteFileBytes(dir / "in.ims", blocks);
    const Bytes expected = ExpectedWave(ReferenceFrames(blocks, 2), 2);
    const std::string in = (dir / "in.ims").string();
    const std::string out = (dir / "out.wav").string();
    for (unsigned workers = 1; workers <= ADPCM_BLOCK_MAX_WORKERS; ++workers) {
      for (const adpcm_block_kernel kernel : AllKernels) {
        adpcm_block_options options = OptionsFor(kernel);
        options.workers = workers;
        ASSERT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 2, &options, nullptr), ADPCM_BLOCK_OK);
        EXPECT_EQ(ReadFileBytes(out), expected)
            << label << ", " << workers << " workers, kernel " << kernel;
      }
    }
  }
}

// sox's decoding without the 65th frame of every block, which our decoders drop.
[[maybe_unused]] Bytes WithoutEvery65thFrame(const Bytes& raw, std::size_t frameBytes) {
  Bytes kept;
  for (std::size_t frame = 0; frame < raw.size() / frameBytes; ++frame) {
    if (frame % 65 == 64) continue;
    kept.insert(kept.end(), raw.begin() + static_cast<std::ptrdiff_t>(frame * frameBytes),
                raw.begin() + static_cast<std::ptrdiff_t>((frame + 1) * frameBytes));
  }
  return kept;
}

#ifndef _WIN32  // sox is the build machine's program: started from wine it does not take the folder it is given
// sox decodes the same blocks wrapped as a standard IMA ADPCM WAVE file (block align 72, 65
// samples per block); every 65th frame is the one our decoder drops.
TEST(FileCalls, DecodesStereoAsSox) {
  const std::string sox = SOX_PATH;
  if (sox.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed, and CI is set";
    GTEST_SKIP() << "sox is not installed; install it (apt-get install sox) to run this check";
  }
  const Bytes blocks = ReferenceBlocks(Signal(test_signals::Kind::Mixed, 3000, 2, 50), 2);
  TempDir dir;
  WriteFileBytes(dir / "in.ims", blocks);
  WriteFileBytes(dir / "wrapped.wav", ImaAdpcmWave(blocks, 2));
  const Bytes raw = SoxDecodeToRaw(sox, dir.Path(), "wrapped.wav");
  constexpr std::size_t FrameBytes = 4;
  ASSERT_EQ(raw.size(), blocks.size() / 72 * 65 * FrameBytes);
  const Bytes kept = WithoutEvery65thFrame(raw, FrameBytes);
  const std::string in = (dir / "in.ims").string();
  const std::string out = (dir / "out.wav").string();
  ASSERT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), 2, nullptr, nullptr), ADPCM_BLOCK_OK);
  const Bytes ours = ReadFileBytes(out);
  ASSERT_EQ(ours.size(), 46 + kept.size());
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), ours.begin() + 46));
}
#endif

// ---- Quality levels ---------------------------------------------------------------------------

// The blocks the block call writes for the whole of a file's samples at a level.
Bytes SearchedBlocks(const std::vector<std::int16_t>& pcm, int channels, int quality) {
  const std::vector<std::int16_t> padded = PaddedSamples(FileBytes(pcm), channels);
  const std::size_t frames = padded.size() / static_cast<std::size_t>(channels);
  Bytes blocks(frames / 64 * adpcm_block_block_bytes(channels));
  adpcm_block_options options = Workers(1);
  options.quality = quality;
  std::uint8_t index[2] = {0, 0};
  EXPECT_EQ(adpcm_block_encode(channels, padded.data(), frames, blocks.data(), blocks.size(),
                               nullptr, index, &options),
            ADPCM_BLOCK_OK);
  return blocks;
}

// A searched file is the block call's blocks for its samples (a short last piece completed with
// silence) on any number of threads: several batches at every worker count, each batch searched
// on its own.
TEST(FileCalls, ASearchedFileIsTheBlockCallsBlocksOnEveryWorkerCount) {
  for (const int channels : {1, 2}) {
    TempDir dir;
    const std::vector<std::int16_t> pcm = Frames(channels, 2600, 17, 70);
    WriteFileBytes(dir / "song.wav", PcmWave(pcm, static_cast<std::uint16_t>(channels)));
    const int quality = ADPCM_BLOCK_QUALITY_DEFAULT;
    const Bytes expected = SearchedBlocks(pcm, channels, quality);
    const std::string in = (dir / "song.wav").string();
    const std::string out = (dir / "song.ima").string();
    for (unsigned workers = 1; workers <= ADPCM_BLOCK_MAX_WORKERS; ++workers) {
      adpcm_block_options options = Workers(workers);
      options.quality = quality;
      ASSERT_EQ(adpcm_block_encode_file(in.c_str(), out.c_str(), channels, &options, nullptr),
                ADPCM_BLOCK_OK);
      EXPECT_EQ(ReadFileBytes(out), expected) << channels << " channels, " << workers << " workers";
    }
  }
}

#ifndef _WIN32  // sox is the build machine's program (see DecodesStereoAsSox)
// sox plays searched blocks as our decoder does, at the default level and the highest, on music-
// like input and on full-scale squares, where the search holds large steps.
TEST(FileCalls, SoxDecodesSearchedBlocksAsWeDo) {
  const std::string sox = SOX_PATH;
  if (sox.empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "sox is not installed, and CI is set";
    GTEST_SKIP() << "sox is not installed; install it (apt-get install sox) to run this check";
  }
  for (const int channels : {1, 2}) {
    for (const int quality : {ADPCM_BLOCK_QUALITY_DEFAULT, ADPCM_BLOCK_QUALITY_MAX}) {
      for (const auto kind : {test_signals::Kind::Mixed, test_signals::Kind::FullScaleSquare}) {
        SCOPED_TRACE(std::to_string(channels) + " channels, level " + std::to_string(quality));
        const Bytes blocks = SearchedBlocks(Signal(kind, 40, channels, 80), channels, quality);
        TempDir dir;
        WriteFileBytes(dir / "in.blocks", blocks);
        WriteFileBytes(dir / "wrapped.wav",
                       ImaAdpcmWave(blocks, static_cast<std::uint16_t>(channels)));
        const Bytes raw = SoxDecodeToRaw(sox, dir.Path(), "wrapped.wav");
        const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
        const std::size_t blockCount = blocks.size() / adpcm_block_block_bytes(channels);
        ASSERT_EQ(raw.size(), blockCount * 65 * frameBytes);
        const Bytes kept = WithoutEvery65thFrame(raw, frameBytes);
        const std::string in = (dir / "in.blocks").string();
        const std::string out = (dir / "out.wav").string();
        ASSERT_EQ(adpcm_block_decode_file(in.c_str(), out.c_str(), channels, nullptr, nullptr),
                  ADPCM_BLOCK_OK);
        const Bytes ours = ReadFileBytes(out);
        ASSERT_EQ(ours.size(), 46 + kept.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), ours.begin() + 46));
      }
    }
  }
}
#endif

// ---- Two threads ------------------------------------------------------------------------------

// Each thread converts its own files, with threads of its own; what they write does not depend on
// the other thread's calls running at the same time.
TEST(FileCalls, TwoThreadsAtOnceGiveWhatEachGivesAlone) {
  TempDir dir;
  WriteFileBytes(dir / "a.wav", PcmWave(Frames(2, 6000, 3, 60), 2));
  WriteFileBytes(dir / "b.wav", PcmWave(Frames(1, 7000, 9, 61), 1));
  WriteFileBytes(dir / "c.ims", ReferenceBlocks(Signal(test_signals::Kind::Mixed, 6000, 2, 62), 2));
  WriteFileBytes(dir / "d.ima", ReferenceBlocks(Signal(test_signals::Kind::Sweep, 5000, 1, 63), 1));
  struct Job {
    Call call;
    std::string input;
    int channels;
  };
  const std::vector<Job> jobs = {{Call::Encode, "a.wav", 2},
                                 {Call::Encode, "b.wav", 1},
                                 {Call::Decode, "c.ims", 2},
                                 {Call::Decode, "d.ima", 1}};
  const auto run = [&](const Job& job, const std::string& output, unsigned workers) {
    const adpcm_block_options options = Workers(workers);
    const std::string in = (dir / job.input).string();
    const std::string out = (dir / output).string();
    return job.call == Call::Encode
               ? adpcm_block_encode_file(in.c_str(), out.c_str(), job.channels, &options, nullptr)
               : adpcm_block_decode_file(in.c_str(), out.c_str(), job.channels, &options, nullptr);
  };
  std::vector<Bytes> alone;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    ASSERT_EQ(run(jobs[j], "alone" + std::to_string(j), 1), ADPCM_BLOCK_OK);
    alone.push_back(ReadFileBytes(dir / ("alone" + std::to_string(j))));
  }
  // Every pair of jobs, each on two threads of its own, three rounds.
  for (std::size_t first = 0; first < jobs.size(); ++first) {
    for (std::size_t second = first + 1; second < jobs.size(); ++second) {
      for (int round = 0; round < 3; ++round) {
        adpcm_block_error firstResult = ADPCM_BLOCK_ERROR_INTERNAL;
        adpcm_block_error secondResult = ADPCM_BLOCK_ERROR_INTERNAL;
        std::thread other([&] { secondResult = run(jobs[second], "second", 2); });
        firstResult = run(jobs[first], "first", 2);
        other.join();
        ASSERT_EQ(firstResult, ADPCM_BLOCK_OK);
        ASSERT_EQ(secondResult, ADPCM_BLOCK_OK);
        EXPECT_EQ(ReadFileBytes(dir / "first"), alone[first]) << first << " beside " << second;
        EXPECT_EQ(ReadFileBytes(dir / "second"), alone[second]) << second << " beside " << first;
      }
    }
  }
}

}  // namespace

}  // namespace adpcm
