/*
 * Wraps raw IMA ADPCM blocks in a WAVE file and decodes such files with an external sox program
 * into raw 16-bit little-endian samples.
 */
#include "tests/support/SoxPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

Bytes ImaAdpcmWave(const Bytes& blocks, std::uint16_t channels) {
  constexpr std::uint16_t ImaAdpcmTag = 0x11;
  constexpr std::uint32_t SamplesPerBlock = 65;
  const auto blockAlign = static_cast<std::uint16_t>(36 * channels);
  Bytes format;
  AppendU16(format, ImaAdpcmTag);
  AppendU16(format, channels);
  AppendU32(format, 44100);
  // Rounded to nearest: mono is (1587600 + 32) / 65 = 24425.
  AppendU32(format, (44100 * blockAlign + SamplesPerBlock / 2) / SamplesPerBlock);  // bytes/s
  AppendU16(format, blockAlign);
  AppendU16(format, 4);  // bits per sample
  AppendU16(format, 2);  // extension size
  AppendU16(format, SamplesPerBlock);
  Bytes fact;
  // The frame count covers whole blocks only, 65 frames each.
  AppendU32(fact, static_cast<std::uint32_t>(blocks.size() / blockAlign * SamplesPerBlock));
  return WaveBuilder().Chunk({"fmt ", format}).Chunk({"fact", fact}).Data(blocks).Build();
}

Bytes SoxDecodeToRaw(const std::string& sox, const fs::path& dir, const std::string& wave) {
  const std::string raw = wave + ".raw";
  RunOptions options;
  options.workDir = dir;
  options.hostProgram = true;
  // Runs from dir as a host program, with dithering off, so the output holds the decoded samples
  // unchanged.
  const ProgramRun run = RunProgramFile(
      sox, {"-D", "-V1", wave, "-t", "raw", "-e", "signed-integer", "-b", "16", "-L", raw}, options);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // A failed run records a test failure through EXPECT_EQ and yields no bytes.
  if (run.exitCode != 0) return {};
  return ReadFileBytes(dir / raw);
}

}  // namespace adpcm
