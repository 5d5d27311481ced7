// adpcm-block-measure compare, run as a user runs it, on WAVE files built here: an original and a
// copy with a known error, the printed figures checked against values worked out from that error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm {
namespace {

constexpr std::size_t Frames = 2048;  // two segments of 1024 frames

struct Row {
  std::string snr, segmental;
  long peak = -1;
};

// The rows of the printed table by their first column ("1", "2", "all").
std::map<std::string, Row> ParseTable(const std::string& out) {
  std::map<std::string, Row> rows;
  std::istringstream lines(out);
  std::string line;
  std::getline(lines, line);  // the heading
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string key;
    Row row;
    if (fields >> key >> row.snr >> row.segmental >> row.peak) rows[key] = row;
  }
  return rows;
}

double Number(const std::string& text) { return std::stod(text); }

Bytes Wave(std::uint16_t channels, const std::vector<std::int16_t>& samples) {
  FormatFields format;
  format.channels = channels;
  return WaveBuilder().Format(format).Data(SampleBytes(samples)).Build();
}

ProgramRun Compare(const TempDir& dir, const Bytes& original, const Bytes& decoded) {
  WriteFileBytes(dir / "original.wav", original);
  WriteFileBytes(dir / "decoded.wav", decoded);
  RunOptions options;
  options.workDir = dir.Path();
  return RunProgramFile(MEASURE_PATH, {"compare", "original.wav", "decoded.wav"}, options);
}

// Left: a square of +-1000 decoded 10 too high everywhere: 10^6 / 10^2, 40 dB in both segments.
// Right: a square of +-2000 whose first frame is decoded 50 too low. Whole: 2048 x 4 x 10^6 /
// 2500; the first segment 1024 x 4 x 10^6 / 2500, the second exact (80 dB once clamped).
struct StereoFixture {
  std::vector<std::int16_t> original, decoded;
  StereoFixture() {
    for (std::size_t frame = 0; frame < Frames; ++frame) {
      const int sign = frame % 2 == 0 ? 1 : -1;
      original.push_back(static_cast<std::int16_t>(1000 * sign));
      original.push_back(static_cast<std::int16_t>(2000 * sign));
      decoded.push_back(static_cast<std::int16_t>(1000 * sign + 10));
      decoded.push_back(static_cast<std::int16_t>(2000 * sign - (frame == 0 ? 50 : 0)));
    }
  }
};

TEST(MeasureCompare, PrintsTheFiguresOfAKnownError) {
  const StereoFixture fixture;
  TempDir dir;
  const ProgramRun run = Compare(dir, Wave(2, fixture.original), Wave(2, fixture.decoded));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const auto rows = ParseTable(run.out);
  ASSERT_EQ(rows.size(), 3U) << run.out;
  // Printed to 3 decimals.
  constexpr double Printed = 0.0005;
  EXPECT_NEAR(Number(rows.at("1").snr), 40.0, Printed);
  EXPECT_NEAR(Number(rows.at("1").segmental), 40.0, Printed);
  EXPECT_EQ(rows.at("1").peak, 10);
  const double rightWhole = 10 * std::log10(2048 * 4e6 / 2500);
  const double rightFirst = 10 * std::log10(1024 * 4e6 / 2500);
  EXPECT_NEAR(Number(rows.at("2").snr), rightWhole, Printed);
  EXPECT_NEAR(Number(rows.at("2").segmental), (rightFirst + 80) / 2, Printed);
  EXPECT_EQ(rows.at("2").peak, 50);
  // Together: (2048 x 10^6 + 2048 x 4 x 10^6) / (2048 x 100 + 2500).
  EXPECT_NEAR(Number(rows.at("all").snr), 10 * std::log10(2048 * 5e6 / (2048 * 100 + 2500)),
              Printed);
  EXPECT_EQ(rows.at("all").peak, 50);
  EXPECT_NE(run.out.find("frames   2048\n"), std::string::npos) << run.out;
}

TEST(MeasureCompare, ComparesTheFramesBothHaveAndWarnsOfTheLengths) {
  // The decoded copy runs one block longer, with loud noise there, as a coder's padding might.
  const StereoFixture fixture;
  std::vector<std::int16_t> longer = fixture.decoded;
  longer.insert(longer.end(), 2 * 64, 30000);
  TempDir dir;
  const ProgramRun run = Compare(dir, Wave(2, fixture.original), Wave(2, longer));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("lengths differ"), std::string::npos) << run.err;
  const auto rows = ParseTable(run.out);
  ASSERT_EQ(rows.count("1"), 1U) << run.out;
  EXPECT_NEAR(Number(rows.at("1").snr), 40.0, 0.0005);
  EXPECT_EQ(rows.at("1").peak, 10);
  EXPECT_NE(run.out.find("frames   2048\n"), std::string::npos) << run.out;
}

TEST(MeasureCompare, EqualFilesAreInfinitelyClean) {
  const std::vector<std::int16_t> mono = {0, 5, -5, 1200, -32768, 32767};
  TempDir dir;
  const ProgramRun run = Compare(dir, Wave(1, mono), Wave(1, mono));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const auto rows = ParseTable(run.out);
  ASSERT_EQ(rows.size(), 2U) << run.out;
  EXPECT_EQ(rows.at("1").snr, "inf");
  EXPECT_EQ(rows.at("1").segmental, "80.000");
  EXPECT_EQ(rows.at("1").peak, 0);
  EXPECT_EQ(rows.at("all").snr, "inf");
}

TEST(MeasureCompare, RefusesFilesOfDifferentChannelCounts) {
  const std::vector<std::int16_t> samples = {1, 2, 3, 4};
  TempDir dir;
  const ProgramRun run = Compare(dir, Wave(1, samples), Wave(2, samples));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("channels"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace adpcm
