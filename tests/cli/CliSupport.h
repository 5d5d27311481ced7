// What the command's tests share: running adpcm-block in a folder, test signals, and the
// library's own conversion of a 16-bit WAVE file, which the command's bytes are held to.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WaveBuilder.h"

namespace adpcm::cli_tests {

namespace fs = std::filesystem;

struct CliRun {
  StdoutKind stdoutKind = StdoutKind::File;
  fs::path stdinFile{};
  bool dropPrivileges = false;
};

inline ProgramRun RunCli(const TempDir& dir, const std::vector<std::string>& args,
                         const CliRun& how = {}) {
  RunOptions options;
  options.workDir = dir.Path();
  options.stdoutKind = how.stdoutKind;
  options.stdinFile = how.stdinFile;
  options.dropPrivileges = how.dropPrivileges;
  return RunProgramFile(ADPCM_BLOCK_CLI_PATH, args, options);
}

// A signal that moves over the whole range: a tone with a slow sweep, and steps now and then, so
// that the searching levels have something to choose; seed varies it.
inline std::vector<std::int16_t> Signal(std::size_t frames, int channels, int seed) {
  std::vector<std::int16_t> samples(frames * static_cast<std::size_t>(channels));
  std::uint32_t state = 12345u + static_cast<std::uint32_t>(seed) * 7919u;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    const int tone =
        static_cast<int>((i * (37 + static_cast<std::size_t>(seed)) + i * i / 4000) % 4000) * 14 -
        28000;
    const int noise = static_cast<int>(state >> 20) - 2048;
    samples[i] = static_cast<std::int16_t>(std::clamp(tone + noise, -32768, 32767));
  }
  return samples;
}

inline Bytes Wave16(const std::vector<std::int16_t>& samples, int channels,
                    std::uint32_t rate = 44100) {
  FormatFields format;
  format.channels = static_cast<std::uint16_t>(channels);
  format.rate = rate;
  return WaveBuilder().Format(format).Data(SampleBytes(samples)).Build();
}

// The library's file call on a 16-bit 44100 Hz WAVE file at a level: what the command must write.
inline Bytes LibraryEncode(const TempDir& dir, const Bytes& wave, int channels, int quality) {
  const fs::path in = dir / "library-in.wav";
  const fs::path out = dir / "library-out.blocks";
  WriteFileBytes(in, wave);
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.quality = quality;
  const adpcm_block_error error = adpcm_block_encode_file(in.string().c_str(), out.string().c_str(),
                                                          channels, &options, nullptr);
  EXPECT_EQ(error, ADPCM_BLOCK_OK) << adpcm_block_strerror(error);
  Bytes blocks = ReadFileBytes(out);
  fs::remove(in);
  fs::remove(out);
  return blocks;
}

// The names in a folder as UTF-8, sorted, hidden ones included.
inline std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline const std::string& SoxOrSkip() {
  static const std::string sox = SOX_PATH;
  return sox;
}

}  // namespace adpcm::cli_tests
