// Arbitrary bytes as a WAVE file through the whole per-file work of both encoders. An independent
// model predicts from the bytes alone the result line (done, not a RIFF WAVE file, or a wrong
// format) and, for an accepted file, every byte of the block file; both must come out exactly.
// A refused file must leave no output, and no run may leave a temporary file behind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "console/EnvironmentSettings.h"
#include "fuzz/models/WaveWalkModel.h"
#include "fuzz/support/ScratchFolder.h"
#include "handlers/EncodeHandler.h"
#include "tests/support/SourceTexts.h"

using namespace adpcm;

namespace {

// Data this long or longer is passed over: beyond the file's end it is silence, so it only adds
// blocks of the kind shorter inputs already give, and time.
constexpr std::uint32_t MaxModelledData = 256 * 1024;

const std::string InputName = "in.wav";

// What a program runs with when neither ADPCM_KERNEL nor ADPCM_WORKERS is set.
const adpcm_block_options& ProgramSettings() {
  static const adpcm_block_options settings = SettingsFromEnvironment(nullptr, nullptr);
  return settings;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  EnterScratchFolder(argc, argv);
  LoadTextTable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  WriteWholeFile(InputName, file);
  for (const EncoderConfig* config : {&MonoEncoderConfig, &StereoEncoderConfig}) {
    const auto channels = static_cast<std::uint16_t>(config->channels);
    const std::string outputName = channels == 1 ? "in.ima" : "in.ims";
    const WalkPrediction walk = PredictWaveWalk(file, channels);
    if (walk.verdict == WalkVerdict::Accepted && walk.dataSize >= MaxModelledData) continue;

    EncodeFile(*config, FoundFile{InputName, InputName}, ProgramSettings());
    const TextIndex result = walk.verdict == WalkVerdict::Accepted ? DoneText
                             : walk.verdict == WalkVerdict::NotWave ? NotWave
                                                                    : BadWaveFormat;
    if (TakeConsoleText() != std::string(SourceText(result)) + "\r\n") std::abort();
    std::vector<std::uint8_t> output;
    const bool written = ReadWholeFile(outputName, output);
    if (written != (walk.verdict == WalkVerdict::Accepted)) std::abort();
    if (written && output != PredictBlockFile(file, walk, channels)) std::abort();
    // Removed, so that the next run's output is a new file and not one this run already wrote.
    unlink(outputName.c_str());
    if (FolderEntries() != std::vector<std::string>{InputName}) std::abort();
  }
  return 0;
}
