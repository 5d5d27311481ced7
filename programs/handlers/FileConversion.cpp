#include "handlers/FileConversion.h"

#include <new>
#include <optional>
#include <string>

#include "adpcm_block.h"
#include "system/Console.h"
#include "system/Exceptions.h"
#include "system/WrittenOutputs.h"
#include "system/Platform.h"

namespace adpcm {

namespace {

// Room for the words around a name or a system's reason in any of the library's messages ("Cannot
// create file ", "Stream write error: " and the reason), so that no message is ever cut.
constexpr std::size_t MessageRoom = 512;

void EndLine(TextIndex result) {
  ConsoleWrite(Text(result));
  ConsoleLineEnd();
}

// A failure of the library's, raised as the programs' failure of the same kind with the
// library's message. Memory goes the way of every allocation that fails in a program, to the
// frame's own report of it.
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
      throw std::bad_alloc();
    default:
      throw Exception(adpcm_block_strerror(code));
  }
}

std::optional<TextIndex> RefusalText(const FileConversion& conversion, adpcm_block_error code) {
  for (const Refusal& refusal : conversion.refusals) {
    if (refusal.code == code) return refusal.text;
  }
  return std::nullopt;
}

}  // namespace

void ConvertFoundFile(const FileConversion& conversion, const FoundFile& found,
                      const adpcm_block_options& settings) {
  // found.path is where the search found the file; the output goes to the current directory.
  const std::string outputName = ChangeFileExt(found.name, Text(conversion.extension));
  std::string message(found.path.size() + outputName.size() + MessageRoom, '\0');
  adpcm_block_file_report report;
  adpcm_block_file_report_init(&report, message.data(), message.size());
  // Ends the line for a refusal, raises a failure; true when the call succeeded.
  const auto accepted = [&](adpcm_block_error code) {
    if (code == ADPCM_BLOCK_OK) return true;
    if (const std::optional<TextIndex> text = RefusalText(conversion, code)) {
      EndLine(*text);
      return false;
    }
    Raise(code, message.c_str());
  };

  if (!accepted(conversion.check(found.path.c_str(), conversion.channels, &report))) return;
  // Two matches can map to one output name (a.wav and a.WAV): the second would replace an
  // output of this very run, so it is skipped with a reason of its own.
  if (OutputWrittenThisRun(outputName)) {
    EndLine(OutputTaken);
    return;
  }

  // The file was checked a moment ago; one that changed since is refused all the same.
  if (!accepted(conversion.convert(found.path.c_str(), outputName.c_str(), conversion.channels,
                                   &settings, &report))) {
    return;
  }
  // Recorded as soon as the output has its name, before the line ends: the record is the
  // programs', not the library's, which keeps none for its callers (WrittenOutputs.h).
  RememberWrittenOutput(outputName);
  EndLine(DoneText);
}

}  // namespace adpcm
