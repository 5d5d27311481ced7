// Arbitrary bytes as a block file through the whole per-file work of decode_mono. An independent
// model predicts from the bytes alone whether the file is taken and, when it is, every byte of
// the WAVE file: its header built from the standard PCM layout and its samples from the shared
// reference decoder. The result line and the file must come out exactly; a refused file leaves
// no output, and no run leaves a temporary file behind.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/EnvironmentSettings.h"
#include "fuzz/models/BlockFileModel.h"
#include "fuzz/support/ScratchFolder.h"
#include "handlers/DecodeHandler.h"
#include "tests/support/SourceTexts.h"

using namespace adpcm;

namespace {

const std::string InputName = "in.ima";
const std::string OutputName = "in.dec.wav";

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
  const std::optional<std::vector<std::uint8_t>> expected = PredictDecodedWave(file);

  DecodeFile(FoundFile{InputName, InputName}, ProgramSettings());
  const std::string line = std::string(SourceText(expected ? DoneText : BadBlockFile)) + "\r\n";
  if (TakeConsoleText() != line) std::abort();
  std::vector<std::uint8_t> output;
  const bool written = ReadWholeFile(OutputName, output);
  if (written != expected.has_value() || (written && output != *expected)) std::abort();
  // Removed, so that the next run's output is a new file and not one this run already wrote.
  unlink(OutputName.c_str());
  if (FolderEntries() != std::vector<std::string>{InputName}) std::abort();
  return 0;
}
