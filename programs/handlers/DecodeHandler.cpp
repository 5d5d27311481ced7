#include "handlers/DecodeHandler.h"

#include <string>

#include "file_decoder/FileDecoder.h"
#include "texts/TextTable.h"
#include "platform/Console.h"
#include "platform/FileStream.h"
#include "platform/Platform.h"

namespace adpcm {

namespace {

constexpr std::int32_t Channels = 1;

void EndLine(TextIndex result) {
  ConsoleWrite(Text(result));
  ConsoleLineEnd();
}

}  // namespace

void DecodeFile(const FoundFile& found, const CodingSettings& settings) {
  BlockFileDecoder decoder(found.path, Channels);
  // A file too long for the WAVE's size fields is refused with the same text as any other file
  // that is no mono block file.
  if (decoder.Check() != BlockFileCheck::Accepted) {
    EndLine(BadBlockFile);
    decoder.ReleaseInput();
    return;
  }

  // Two matches can map to one output name (a.ima and a.IMA): the second would replace an output
  // of this very run, so it is skipped with a reason of its own.
  const std::string outputName = ChangeFileExt(found.name, Text(ExtDecodeMono));
  if (OutputWrittenThisRun(outputName)) {
    EndLine(OutputTaken);
    decoder.ReleaseInput();
    return;
  }
  decoder.DecodeTo(outputName, settings);
  EndLine(DoneText);
  decoder.ReleaseInput();
}

}  // namespace adpcm
