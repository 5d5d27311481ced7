// The file level: a WAVE file to a block file and back, on the programs' own file coders, so a
// file is taken or refused, and written, exactly as encode_mono, encode_stereo and decode_mono do
// it. The platform's failures arrive as its exceptions and leave here as codes.
#include <new>
#include <string>

#include "Boundary.h"
#include "Settings.h"
#include "adpcm_block.h"
#include "decoder/FileDecoder.h"
#include "encoder/FileEncoder.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace {

using adpcm_block::detail::ReadOptions;
using adpcm_block::detail::Settings;
using adpcm_block::detail::ValidChannels;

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

// Checks the arguments, then runs convert(input, output, channels, settings), which returns a
// code, and turns every failure into one. The platform raises EFCreateError for every output it
// will not create; the one that is the input itself, under any of its names, is told apart here,
// after the fact, by looking at the two names.
template <class Conversion>
adpcm_block_error FileCall(const char* inputPath, const char* outputPath, int channels,
                           const adpcm_block_options* options, Conversion&& convert) noexcept {
  Settings settings;
  if (const adpcm_block_error e = ReadOptions(options, settings)) return e;
  if (!ValidChannels(channels)) return ADPCM_BLOCK_ERROR_CHANNELS;
  if (inputPath == nullptr || outputPath == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  try {
    return convert(std::string(inputPath), std::string(outputPath), channels, settings);
  } catch (const EFOpenError&) {
    return ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT;
  } catch (const EFCreateError&) {
    return SameFile(inputPath, outputPath) ? ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT
                                           : ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT;
  } catch (const EReadError&) {
    return ADPCM_BLOCK_ERROR_READ;
  } catch (const EWriteError&) {
    return ADPCM_BLOCK_ERROR_WRITE;
  } catch (const std::bad_alloc&) {
    return ADPCM_BLOCK_ERROR_OUT_OF_MEMORY;
  } catch (...) {
    return ADPCM_BLOCK_ERROR_INTERNAL;
  }
}

}  // namespace

extern "C" {

adpcm_block_error adpcm_block_encode_file(const char* wave_path, const char* block_path,
                                          int channels, const adpcm_block_options* options) {
  return FileCall(
      wave_path, block_path, channels, options,
      [](const std::string& input, const std::string& output, int count, const Settings& settings) {
        return FromWaveCheck(EncodeWaveFile(input, output, count, settings));
      });
}

adpcm_block_error adpcm_block_decode_file(const char* block_path, const char* wave_path,
                                          int channels, const adpcm_block_options* options) {
  return FileCall(
      block_path, wave_path, channels, options,
      [](const std::string& input, const std::string& output, int count, const Settings& settings) {
        return FromBlockFileCheck(DecodeBlockFile(input, output, count, settings));
      });
}

}  // extern "C"
