// The file level: a WAVE file to a block file and back, on the programs' own file coders, so a
// file is taken or refused, and written, exactly as encode_mono, encode_stereo and decode_mono do
// it. The platform's failures arrive as its exceptions and leave here as codes.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "Boundary.h"
#include "Settings.h"
#include "adpcm_block.h"
#include "file_decoder/FileDecoder.h"
#include "file_encoder/FileEncoder.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/TemporaryName.h"

// The C boundary reaches the suite's internals by their plain names.
using namespace adpcm;

namespace {

using adpcm::library::ReadOptions;
using adpcm::library::Settings;
using adpcm::library::ValidChannels;

adpcm_block_error FromWaveCheck(WaveCheck check) {
  switch (check) {
    case WaveCheck::Accepted:
      return ADPCM_BLOCK_OK;
    case WaveCheck::NotWave:
      return ADPCM_BLOCK_ERROR_NOT_WAVE;
    case WaveCheck::BadWaveFormat:
      return ADPCM_BLOCK_ERROR_WAVE_FORMAT;
    case WaveCheck::NoDataChunk:
      return ADPCM_BLOCK_ERROR_NO_DATA_CHUNK;
  }
  return ADPCM_BLOCK_ERROR_INTERNAL;
}

adpcm_block_error FromBlockFileCheck(BlockFileCheck check) {
  switch (check) {
    case BlockFileCheck::Accepted:
      return ADPCM_BLOCK_OK;
    case BlockFileCheck::NotBlockFile:
      return ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE;
    case BlockFileCheck::OutputTooLarge:
      return ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE;
  }
  return ADPCM_BLOCK_ERROR_INTERNAL;
}

// Whether a call writes a file: a check only reads its input.
enum class Output { Written, None };

// The header's order of argument checks: options (the report's size among them), then the
// channel count, then the pointers (the paths and the report's buffer).
adpcm_block_error CheckArguments(const char* inputPath, const char* outputPath, Output output,
                                 int channels, const adpcm_block_options* options,
                                 const adpcm_block_file_report* report, Settings& settings) {
  if (const adpcm_block_error e = ReadOptions(options, settings)) return e;
  if (report != nullptr && report->size < sizeof(adpcm_block_file_report)) {
    return ADPCM_BLOCK_ERROR_OPTION;
  }
  if (!ValidChannels(channels)) return ADPCM_BLOCK_ERROR_CHANNELS;
  if (inputPath == nullptr || (output == Output::Written && outputPath == nullptr)) {
    return ADPCM_BLOCK_ERROR_NULL_POINTER;
  }
  if (report != nullptr && report->message == nullptr && report->message_size != 0) {
    return ADPCM_BLOCK_ERROR_NULL_POINTER;
  }
  return ADPCM_BLOCK_OK;
}

// Hands a failure's message to the caller, cut to the buffer and always NUL-ended. It allocates
// nothing, so it can report that memory ran out.
adpcm_block_error Reported(adpcm_block_error code, std::string_view message,
                           adpcm_block_file_report* report) noexcept {
  if (report != nullptr && report->message_size > 0) {
    const std::size_t kept = std::min(message.size(), report->message_size - 1);
    std::memcpy(report->message, message.data(), kept);
    report->message[kept] = '\0';
  }
  return code;
}

adpcm_block_error Reported(adpcm_block_error code, const Exception& failure,
                           adpcm_block_file_report* report) noexcept {
  return Reported(code, failure.Message(), report);
}

// What the programs print when memory runs out.
constexpr std::string_view OutOfMemoryMessage = "Out of memory";

// Checks the arguments, then runs convert(input, output, channels, settings), which returns a
// code, and turns every failure into one and its message into the report. The platform raises
// EFCreateError for every output it will not create; the one that is the input itself, under any
// of its names, is told apart here, after the fact, by looking at the two names.
template <class Conversion>
adpcm_block_error FileCall(const char* inputPath, const char* outputPath, Output output,
                           int channels, const adpcm_block_options* options,
                           adpcm_block_file_report* report, Conversion&& convert) noexcept {
  Settings settings;
  if (const adpcm_block_error e =
          CheckArguments(inputPath, outputPath, output, channels, options, report, settings)) {
    return e;
  }
  try {
    return convert(std::string(inputPath), std::string(outputPath == nullptr ? "" : outputPath),
                   channels, settings);
  } catch (const EFOpenError& failure) {
    return Reported(ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT, failure, report);
  } catch (const EFCreateError& failure) {
    const bool isInput = outputPath != nullptr && SameFile(inputPath, outputPath);
    return Reported(isInput ? ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT
                            : ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT,
                    failure, report);
  } catch (const EReadError& failure) {
    return Reported(ADPCM_BLOCK_ERROR_READ, failure, report);
  } catch (const EWriteError& failure) {
    return Reported(ADPCM_BLOCK_ERROR_WRITE, failure, report);
  } catch (const std::bad_alloc&) {
    return Reported(ADPCM_BLOCK_ERROR_OUT_OF_MEMORY, OutOfMemoryMessage, report);
  } catch (...) {
    return ADPCM_BLOCK_ERROR_INTERNAL;
  }
}

}  // namespace

extern "C" {

adpcm_block_error adpcm_block_file_report_init(adpcm_block_file_report* report, char* message,
                                               size_t message_size) {
  if (report == nullptr || (message == nullptr && message_size != 0)) {
    return ADPCM_BLOCK_ERROR_NULL_POINTER;
  }
  report->size = sizeof(adpcm_block_file_report);
  report->message = message;
  report->message_size = message_size;
  return ADPCM_BLOCK_OK;
}

adpcm_block_error adpcm_block_check_block_file(const char* block_path, int channels,
                                               adpcm_block_file_report* report) {
  return FileCall(block_path, nullptr, Output::None, channels, nullptr, report,
                  [](const std::string& input, const std::string&, int count, const Settings&) {
                    return FromBlockFileCheck(BlockFileDecoder(input, count).Check());
                  });
}

adpcm_block_error adpcm_block_check_wave_file(const char* wave_path, int channels,
                                              adpcm_block_file_report* report) {
  return FileCall(wave_path, nullptr, Output::None, channels, nullptr, report,
                  [](const std::string& input, const std::string&, int count, const Settings&) {
                    return FromWaveCheck(WaveFileEncoder(input, count).Check());
                  });
}

adpcm_block_error adpcm_block_encode_file(const char* wave_path, const char* block_path,
                                          int channels, const adpcm_block_options* options,
                                          adpcm_block_file_report* report) {
  return FileCall(
      wave_path, block_path, Output::Written, channels, options, report,
      [](const std::string& input, const std::string& output, int count, const Settings& settings) {
        return FromWaveCheck(EncodeWaveFile(input, output, count, settings));
      });
}

adpcm_block_error adpcm_block_decode_file(const char* block_path, const char* wave_path,
                                          int channels, const adpcm_block_options* options,
                                          adpcm_block_file_report* report) {
  return FileCall(
      block_path, wave_path, Output::Written, channels, options, report,
      [](const std::string& input, const std::string& output, int count, const Settings& settings) {
        return FromBlockFileCheck(DecodeBlockFile(input, output, count, settings));
      });
}

int adpcm_block_is_temporary_name(const char* file_name) {
  return file_name != nullptr && IsTemporaryName(file_name) ? 1 : 0;
}

void adpcm_block_remove_temporary_files_on_signals(void) { RemoveTemporaryFilesOnSignals(); }

}  // extern "C"
