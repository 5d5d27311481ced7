// adpcm-block-measure: how clean the library's encoding is, and what each quality level costs.
//   adpcm-block-measure compare ORIGINAL.wav DECODED.wav
//       per channel, and over all channels together, the SNR, the segmental SNR and the peak
//       absolute error of DECODED against ORIGINAL, over the frames both have.
//   adpcm-block-measure levels [--levels 0,1,...] [--workers N] [--tsv] DIR
//       encodes every .wav of DIR at each level with adpcm_block_encode_file, decodes it with
//       adpcm_block_decode_file and measures it: a table of SNRs per file and level, then per
//       level the mean SNR, the mean and the smallest gain over level 0, and the encoding speed
//       in times real time. --tsv prints one row per file and level instead, for scripts.
// Only adpcm_block.h is used of the library, as any program that embeds it would.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "metrics/SignalMetrics.h"
#include "WaveReader.h"
#include "adpcm_block.h"

namespace fs = std::filesystem;
using namespace adpcm::quality;

namespace {

constexpr int UsageExit = 2;
constexpr int FailureExit = 1;

int Usage() {
  std::fprintf(stderr,
               "usage: adpcm-block-measure compare ORIGINAL.wav DECODED.wav\n"
               "       adpcm-block-measure levels [--levels 0,1,...] [--workers N] [--tsv] DIR\n");
  return UsageExit;
}


bool Load(const fs::path& path, WaveSamples& wave) {
  std::string error;
  if (ReadWave(path, wave, error)) return true;
  std::fprintf(stderr, "adpcm-block-measure: %s: %s\n", path.string().c_str(), error.c_str());
  return false;
}

int Compare(const fs::path& originalPath, const fs::path& decodedPath) {
  WaveSamples original;
  WaveSamples decoded;
  if (!Load(originalPath, original) || !Load(decodedPath, decoded)) return FailureExit;
  if (original.channels != decoded.channels) {
    std::fprintf(stderr, "adpcm-block-measure: %u channels against %u\n", original.channels,
                 decoded.channels);
    return FailureExit;
  }
  if (original.rate != decoded.rate) {
    std::fprintf(stderr, "adpcm-block-measure: warning: rates differ (%u Hz, %u Hz)\n",
                 original.rate, decoded.rate);
  }
  if (original.Frames() != decoded.Frames()) {
    std::fprintf(stderr,
                 "adpcm-block-measure: warning: lengths differ (%zu frames, %zu frames); "
                 "the first %zu compared\n",
                 original.Frames(), decoded.Frames(), std::min(original.Frames(), decoded.Frames()));
  }
  const std::size_t frames = std::min(original.Frames(), decoded.Frames());
  const std::vector<ChannelMetrics> metrics =
      MeasureChannels(original.samples, decoded.samples, original.channels, frames);
  std::printf("%-8s %10s %14s %11s\n", "channel", "snr_db", "segsnr_db", "peak_error");
  std::int32_t peak = 0;
  for (std::size_t channel = 0; channel < metrics.size(); ++channel) {
    const ChannelMetrics& m = metrics[channel];
    const std::string segmental =
        m.segmentalSnrDb ? DecibelsText(*m.segmentalSnrDb) : "n/a";
    std::printf("%-8zu %10s %14s %11d\n", channel + 1, DecibelsText(SnrDb(m)).c_str(),
                segmental.c_str(), m.peakError);
    peak = std::max(peak, m.peakError);
  }
  // The segmental SNR is a per-channel figure; the line of all channels gives none.
  std::printf("%-8s %10s %14s %11d\n", "all", DecibelsText(CombinedSnrDb(metrics)).c_str(), "-",
              peak);
  std::printf("frames   %zu\n", frames);
  return 0;
}

// A directory of its own under the system's temporary one for the coded files, removed with
// them at the end of the run.
class ScratchDir {
 public:
  ScratchDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      fs::path candidate =
          fs::temp_directory_path() / ("adpcm-block-measure-" + std::to_string(random()));
      std::error_code error;
      if (fs::create_directory(candidate, error)) path_ = candidate;
    }
  }
  ~ScratchDir() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

struct LevelResult {
  double snrDb = 0;
  double encodeSeconds = 0;
};

struct FileResult {
  std::string name;
  int channels = 0;
  double audioSeconds = 0;
  std::map<int, LevelResult> levels;
};

bool ParseLevels(std::string_view text, std::vector<int>& levels) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string item(text.substr(0, comma));
    char* end = nullptr;
    const long level = std::strtol(item.c_str(), &end, 10);
    if (item.empty() || *end != '\0' || level < 0 || level > ADPCM_BLOCK_QUALITY_MAX) return false;
    if (std::find(levels.begin(), levels.end(), level) == levels.end()) {
      levels.push_back(static_cast<int>(level));
    }
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
  }
  return !levels.empty();
}

bool Fail(const fs::path& path, const char* what, adpcm_block_error error, const char* message) {
  std::fprintf(stderr, "adpcm-block-measure: %s: %s: %s%s%s\n", path.string().c_str(), what,
               adpcm_block_strerror(error), message[0] != '\0' ? ": " : "", message);
  return false;
}

// Codes one file at one level and measures the decoded result against the original.
bool MeasureLevel(const fs::path& wavePath, const WaveSamples& original, int level,
                  unsigned workers, const fs::path& scratch, LevelResult& result) {
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.workers = workers;
  options.quality = level;
  char message[256] = "";
  adpcm_block_file_report report;
  adpcm_block_file_report_init(&report, message, sizeof message);
  const fs::path blockPath = scratch / "coded.blk";
  const fs::path decodedPath = scratch / "decoded.wav";
  const int channels = original.channels;

  const auto start = std::chrono::steady_clock::now();
  adpcm_block_error error = adpcm_block_encode_file(wavePath.string().c_str(),
                                                    blockPath.string().c_str(), channels,
                                                    &options, &report);
  const auto stop = std::chrono::steady_clock::now();
  if (error != ADPCM_BLOCK_OK) return Fail(wavePath, "encode", error, message);
  result.encodeSeconds = std::chrono::duration<double>(stop - start).count();

  error = adpcm_block_decode_file(blockPath.string().c_str(), decodedPath.string().c_str(),
                                  channels, &options, &report);
  if (error != ADPCM_BLOCK_OK) return Fail(wavePath, "decode", error, message);
  WaveSamples decoded;
  if (!Load(decodedPath, decoded)) return false;
  // The decoded file ends on a whole block, past the original's last frame.
  const std::size_t frames = std::min(original.Frames(), decoded.Frames());
  const std::vector<ChannelMetrics> metrics =
      MeasureChannels(original.samples, decoded.samples, original.channels, frames);
  result.snrDb = CombinedSnrDb(metrics);
  return true;
}

void PrintTable(const std::vector<FileResult>& files, const std::vector<int>& levels) {
  std::size_t nameWidth = 4;
  for (const FileResult& file : files) nameWidth = std::max(nameWidth, file.name.size());
  const int width = static_cast<int>(nameWidth);
  std::printf("SNR in dB per file and level\n%-*s %2s", width, "file", "ch");
  for (int level : levels) std::printf(" %8s%d", "level ", level);
  std::printf("\n");
  for (const FileResult& file : files) {
    std::printf("%-*s %2d", width, file.name.c_str(), file.channels);
    for (int level : levels) std::printf(" %9s", DecibelsText(file.levels.at(level).snrDb).c_str());
    std::printf("\n");
  }
  // A file coded exactly at some level (infinite SNR) has no finite gain and is left out of the
  // gains and means.
  std::printf("\n%-6s %9s %13s %12s %10s\n", "level", "mean_snr", "mean_gain_db", "min_gain_db",
              "speed_xrt");
  for (int level : levels) {
    double snrSum = 0, gainSum = 0, minGain = INFINITY, audio = 0, encode = 0;
    std::size_t counted = 0;
    for (const FileResult& file : files) {
      const double snr = file.levels.at(level).snrDb;
      const double base = file.levels.at(0).snrDb;
      audio += file.audioSeconds;
      encode += file.levels.at(level).encodeSeconds;
      if (!std::isfinite(snr) || !std::isfinite(base)) continue;
      snrSum += snr;
      gainSum += snr - base;
      minGain = std::min(minGain, snr - base);
      ++counted;
    }
    const double n = static_cast<double>(counted);
    std::printf("%-6d %9s %13s %12s %10.1f\n", level,
                counted != 0 ? DecibelsText(snrSum / n).c_str() : "n/a",
                counted != 0 ? DecibelsText(gainSum / n).c_str() : "n/a",
                counted != 0 ? DecibelsText(minGain).c_str() : "n/a",
                encode > 0 ? audio / encode : 0.0);
  }
}

int Levels(int argc, char** argv) {
  std::vector<int> levels;
  unsigned workers = 0;
  bool tsv = false;
  fs::path dir;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--levels" && i + 1 < argc) {
      if (!ParseLevels(argv[++i], levels)) return Usage();
    } else if (arg == "--workers" && i + 1 < argc) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || n > ADPCM_BLOCK_MAX_WORKERS) return Usage();
      workers = static_cast<unsigned>(n);
    } else if (arg == "--tsv") {
      tsv = true;
    } else if (dir.empty() && !arg.starts_with("--")) {
      dir = arg;
    } else {
      return Usage();
    }
  }
  if (dir.empty()) return Usage();
  if (levels.empty()) {
    for (int level = 0; level <= ADPCM_BLOCK_QUALITY_MAX; ++level) levels.push_back(level);
  }
  // Gains are taken over level 0, which is therefore always coded.
  if (std::find(levels.begin(), levels.end(), 0) == levels.end()) levels.insert(levels.begin(), 0);
  std::sort(levels.begin(), levels.end());

  std::vector<fs::path> paths;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    if (entry.is_regular_file() && entry.path().extension() == ".wav") paths.push_back(entry.path());
  }
  if (error) {
    std::fprintf(stderr, "adpcm-block-measure: %s: %s\n", dir.string().c_str(),
                 error.message().c_str());
    return FailureExit;
  }
  std::sort(paths.begin(), paths.end());
  if (paths.empty()) {
    std::fprintf(stderr, "adpcm-block-measure: no .wav file in %s\n", dir.string().c_str());
    return FailureExit;
  }
  ScratchDir scratch;
  if (scratch.Path().empty()) {
    std::fprintf(stderr, "adpcm-block-measure: cannot make a temporary directory\n");
    return FailureExit;
  }

  if (tsv) std::printf("file\tchannels\taudio_seconds\tlevel\tsnr_db\tencode_seconds\n");
  std::vector<FileResult> files;
  for (const fs::path& path : paths) {
    WaveSamples original;
    // A file the tool cannot read (another format kept beside the corpus) is passed over with
    // the reason on standard error, not after hours of coding the others.
    if (!Load(path, original)) continue;
    FileResult file;
    file.name = path.filename().string();
    file.channels = original.channels;
    file.audioSeconds = static_cast<double>(original.Frames()) / original.rate;
    for (int level : levels) {
      LevelResult result;
      if (!MeasureLevel(path, original, level, workers, scratch.Path(), result)) return FailureExit;
      file.levels[level] = result;
      if (tsv) {
        std::printf("%s\t%d\t%.6f\t%d\t%s\t%.6f\n", file.name.c_str(), file.channels,
                    file.audioSeconds, level, DecibelsText(result.snrDb).c_str(),
                    result.encodeSeconds);
        std::fflush(stdout);
      }
    }
    files.push_back(std::move(file));
  }
  if (!tsv) PrintTable(files, levels);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string_view command = argv[1];
  if (command == "compare" && argc == 4) return Compare(argv[2], argv[3]);
  if (command == "levels") return Levels(argc, argv);
  return Usage();
}
