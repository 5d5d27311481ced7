#include "handlers/DecodeStereoHandler.h"

#include <string>

#include "adpcm_block.h"
#include "texts/TextTable.h"
#include "api/KernelOption.h"
#include "platform/Console.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Platform.h"

namespace adpcm {

namespace {

constexpr int Channels = 2;
// Room for any message the library gives: a path of PATH_MAX bytes and the words around it.
constexpr std::size_t MessageBytes = 4096 + 64;

void EndLine(TextIndex result) {
  ConsoleWrite(Text(result));
  ConsoleLineEnd();
}

// A failure of the library's, raised as the platform's failure of the same kind with the
// library's message, so the frame reports it as it reports the other programs' failures.
[[noreturn]] void Raise(adpcm_block_error code, const std::string& message) {
  switch (code) {
    case ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT:
      throw EFOpenError(message);
    case ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT:
    case ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT:
      throw EFCreateError(message);
    case ADPCM_BLOCK_ERROR_READ:
      throw EReadError(message);
    case ADPCM_BLOCK_ERROR_WRITE:
      throw EWriteError(message);
    case ADPCM_BLOCK_ERROR_OUT_OF_MEMORY:
      throw EOutOfMemory(adpcm_block_strerror(code));
    default:
      throw Exception(adpcm_block_strerror(code));
  }
}

bool Refused(adpcm_block_error code) {
  return code == ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE || code == ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE;
}

}  // namespace

void DecodeStereoFile(const FoundFile& found, const CodingSettings& settings) {
  std::string message(MessageBytes, '\0');
  adpcm_block_file_report report;
  adpcm_block_file_report_init(&report, message.data(), message.size());
  const auto failure = [&message](adpcm_block_error code) {
    Raise(code, message.c_str());
  };

  const adpcm_block_error check = adpcm_block_check_block_file(found.path.c_str(), Channels, &report);
  if (Refused(check)) {
    EndLine(BadStereoBlockFile);
    return;
  }
  if (check != ADPCM_BLOCK_OK) failure(check);

  // Two matches can map to one output name (a.ims and a.IMS): the second would replace an output
  // of this very run, so it is skipped with a reason of its own.
  const std::string outputName = ChangeFileExt(found.name, Text(ExtDecodeMono));
  if (OutputWrittenThisRun(outputName)) {
    EndLine(OutputTaken);
    return;
  }

  adpcm_block_options options;
  adpcm_block_options_init(&options);
  options.kernel = library::KernelOptionFor(settings.kernel);
  options.workers = settings.workers;
  const adpcm_block_error decoded =
      adpcm_block_decode_file(found.path.c_str(), outputName.c_str(), Channels, &options, &report);
  // The file was tested a moment ago; one that changed since is refused all the same.
  if (Refused(decoded)) {
    EndLine(BadStereoBlockFile);
    return;
  }
  if (decoded != ADPCM_BLOCK_OK) failure(decoded);
  EndLine(DoneText);
}

}  // namespace adpcm
