#include "handlers/EncodeHandler.h"

#include <string>

#include "file_encoder/FileEncoder.h"
#include "platform/Console.h"
#include "platform/FileStream.h"
#include "platform/Platform.h"

namespace adpcm {

namespace {

void EndLine(TextIndex result) {
  ConsoleWrite(Text(result));
  ConsoleLineEnd();
}

// The programs tell a missing "data" chunk not apart from any other wrong format.
TextIndex RefusalText(WaveCheck check) {
  return check == WaveCheck::NotWave ? NotWave : BadWaveFormat;
}

}  // namespace

void EncodeFile(const EncoderConfig& config, const FoundFile& found,
                const CodingSettings& settings) {
  // found.path is where the search found the file; the output goes to the current directory.
  // The input is released when this returns, after the result text: in every outcome it is the
  // last file closed.
  WaveFileEncoder encoder(found.path, config.channels);
  if (encoder.Check() != WaveCheck::Accepted) {
    EndLine(RefusalText(encoder.Check()));
    return;
  }

  // Two matches can map to one output name (a.wav and a.WAV): the second would replace an
  // output of this very run, so it is skipped with a reason of its own.
  const std::string outputName = ChangeFileExt(found.name, Text(config.extension));
  if (OutputWrittenThisRun(outputName)) {
    EndLine(OutputTaken);
    return;
  }
  encoder.EncodeTo(outputName, settings);
  EndLine(DoneText);
}

void EncodeMonoFile(const FoundFile& found, const CodingSettings& settings) {
  EncodeFile(MonoEncoderConfig, found, settings);
}
void EncodeStereoFile(const FoundFile& found, const CodingSettings& settings) {
  EncodeFile(StereoEncoderConfig, found, settings);
}

}  // namespace adpcm
