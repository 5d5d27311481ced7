// The programs split a file into batches that several threads read, code and write. On every
// thread count, their output must be exactly what the serial coders give: EncodeBlock piece by
// piece for the encoders, the reference decoder for decode_mono. The files span several batches,
// so the step indices are handed from thread to thread, guessed and settled, and on the
// non-converging input the guesses fail and the drivers stop guessing for a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/AdpcmFormat.h"
#include "common/ByteOrder.h"
#include "tests/support/ReferenceDecoder.h"
#include "tests/support/TestSignals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {

namespace {

// More blocks than the drivers code in one batch, several times over.
constexpr std::size_t ManyBatchesOfBlocks = 5 * 2048 + 77;

// Sets an environment variable for the programs this test starts, and restores it after.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    SetEnvironmentValue(name, value);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      SetEnvironmentValue(name_, *previous_);
    } else {
      RemoveEnvironmentValue(name_);
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

std::vector<std::int16_t> Mixed(std::size_t blocks, std::int32_t channels) {
  using test_signals::Kind;
  auto left = test_signals::MakeChannel(Kind::Mixed, blocks, 77);
  if (channels == 1) return left;
  return test_signals::Interleave(left, test_signals::MakeChannel(Kind::Mixed, blocks, 78));
}

// The blocks EncodeBlock writes for these samples, the last piece filled with zeros.
Bytes SerialBlocks(std::vector<std::int16_t> samples, std::int32_t channels) {
  const std::size_t pieceSamples = static_cast<std::size_t>(FramesPerPiece * channels);
  samples.resize((samples.size() + pieceSamples - 1) / pieceSamples * pieceSamples, 0);
  return test_signals::EncodeReference(samples.data(), samples.size() / pieceSamples, channels, 0, 0)
      .blocks;
}

// Where two files first differ (a byte offset, or the shorter size), for a readable failure.
std::string Difference(const Bytes& got, const Bytes& want) {
  if (got == want) return "none";
  const auto [at, unused] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at - got.begin());
}

struct EncodeCase {
  const char* label;
  std::int32_t channels;
  std::vector<std::int16_t> samples;
};

std::vector<EncodeCase> EncodeCases() {
  std::vector<EncodeCase> cases;
  for (const std::int32_t channels : {1, 2}) {
    // A partial last piece: 13 frames short of whole pieces.
    std::vector<std::int16_t> mixed = Mixed(ManyBatchesOfBlocks, channels);
    mixed.resize(mixed.size() - 13 * static_cast<std::size_t>(channels));
    cases.push_back({"mixed", channels, mixed});
    cases.push_back({"non-converging", channels,
                     test_signals::MakeNonConverging(7 * 2048 + 5, channels)});
  }
  return cases;
}

class WorkerCountTest : public testing::TestWithParam<int> {
 protected:
  ScopedEnvironment workers_{"ADPCM_WORKERS", std::to_string(GetParam())};
};

TEST_P(WorkerCountTest, EncodersWriteTheSerialBlocks) {
  for (const EncodeCase& c : EncodeCases()) {
    SCOPED_TRACE(testing::Message() << c.label << ", " << c.channels << " channels");
    TempDir dir;
    FormatFields format;
    format.channels = static_cast<std::uint16_t>(c.channels);
    WriteFileBytes(dir / "in.wav", WaveBuilder().Format(format).Data(SampleBytes(c.samples)).Build());
    const bool mono = c.channels == 1;
    const ProgramRun run =
        RunProgramFile(mono ? ENCODE_MONO_PATH : ENCODE_STEREO_PATH, {"in.wav"}, {dir.Path()});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(Difference(ReadFileBytes(dir / (mono ? "in.ima" : "in.ims")),
                         SerialBlocks(c.samples, c.channels)),
              "none");
  }
}

TEST_P(WorkerCountTest, DecoderWritesTheReferenceSamples) {
  const Bytes blocks = SerialBlocks(Mixed(ManyBatchesOfBlocks, 1), 1);
  TempDir dir;
  WriteFileBytes(dir / "in.ima", blocks);
  const ProgramRun run = RunProgramFile(DECODE_MONO_PATH, {"in.ima"}, {dir.Path()});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  const Bytes wave = ReadFileBytes(dir / "in.dec.wav");
  // Each block gives its header sample and its first 63 nibbles' samples: the 64th nibble codes
  // the step to the zero frame the encoders put after every piece.
  const std::vector<std::int16_t> all = ReferenceDecodeMono(blocks, MonoBlockSize);
  std::vector<std::int16_t> samples;
  for (std::size_t at = 0; at < all.size(); at += SamplesPerBlock) {
    samples.insert(samples.end(), all.begin() + static_cast<std::ptrdiff_t>(at),
                   all.begin() + static_cast<std::ptrdiff_t>(at + FramesPerPiece));
  }
  constexpr std::size_t HeaderSize = 46;
  ASSERT_EQ(wave.size(), HeaderSize + samples.size() * 2);
  EXPECT_EQ(LoadU32LE(wave.data() + 4), wave.size() - 8);           // RIFF size
  EXPECT_EQ(LoadU32LE(wave.data() + 42), samples.size() * 2);       // data size
  EXPECT_EQ(Difference(Bytes(wave.begin() + HeaderSize, wave.end()), SampleBytes(samples)), "none");
}

INSTANTIATE_TEST_SUITE_P(Threads, WorkerCountTest, testing::Values(1, 2, 3, 4),
                         [](const testing::TestParamInfo<int>& shape) {
                           return std::to_string(shape.param) + "_workers";
                         });

}  // namespace

}  // namespace adpcm
