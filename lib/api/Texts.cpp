// The library's texts: its version and what each error code means.
#include <cstring>

#include "adpcm_block.h"

namespace {

// The number packs the three parts in decimal, so version 1.2.3 gives 1 * 10000 + 2 * 100 + 3 =
// 10203, and a later version always has a larger number.
static_assert(ADPCM_BLOCK_VERSION_NUMBER == ADPCM_BLOCK_VERSION_MAJOR * 10000 +
                                                ADPCM_BLOCK_VERSION_MINOR * 100 +
                                                ADPCM_BLOCK_VERSION_PATCH);
// A minor part of 100 would add 10000, the same as one more major version, so two versions could
// share a number.
static_assert(ADPCM_BLOCK_VERSION_MINOR < 100 && ADPCM_BLOCK_VERSION_PATCH < 100,
              "the version number gives minor and patch two decimal digits each");

// Returned for every value that matches no case, so the function never returns a null pointer.
constexpr const char* UnknownErrorText = "unknown error code";

}  // namespace

extern "C" {

unsigned adpcm_block_version(void) { return ADPCM_BLOCK_VERSION_NUMBER; }

const char* adpcm_block_version_string(void) { return ADPCM_BLOCK_VERSION_STRING; }

// A C caller may pass any int, which a C++ enum of these codes cannot hold: the value is copied
// out as an int, never read as the enum, and anything that is no code gets the fixed text.
const char* adpcm_block_strerror(adpcm_block_error error) {
  // The assert below makes the copy fill every byte of value, so its start of 0 never shows
  // through.
  int value = 0;
  static_assert(sizeof error == sizeof value);
  std::memcpy(&value, &error, sizeof value);
  // The case labels are enumerators turned to int; if two codes had the same value, this switch
  // would not compile.
  switch (value) {
    case ADPCM_BLOCK_OK:
      return "no error";
    case ADPCM_BLOCK_ERROR_NULL_POINTER:
      return "a required pointer is NULL";
    case ADPCM_BLOCK_ERROR_CHANNELS:
      // The check behind this text lives with the options and channels code; the text states the
      // rule that code enforces.
      return "channel count is not 1 or 2";
    case ADPCM_BLOCK_ERROR_OUTPUT_TOO_SMALL:
      return "output buffer too small";
    case ADPCM_BLOCK_ERROR_STEP_INDEX:
      return "step index above 88";
    case ADPCM_BLOCK_ERROR_OPTION:
      return "invalid option (struct size, kernel or worker count)";
    case ADPCM_BLOCK_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case ADPCM_BLOCK_ERROR_CALL_ORDER:
      return "call out of order (the stream has been flushed)";
    case ADPCM_BLOCK_ERROR_PARTIAL_BLOCK:
      return "input is not a whole number of blocks";
    case ADPCM_BLOCK_ERROR_PARTIAL_PIECE:
      return "input is not a whole number of 64-frame pieces";
    case ADPCM_BLOCK_ERROR_BUFFER_POSITION:
      return "buffer position beyond its size";
    case ADPCM_BLOCK_ERROR_INTERNAL:
      return "internal error";
    case ADPCM_BLOCK_ERROR_CANNOT_OPEN_INPUT:
      return "cannot open input";
    case ADPCM_BLOCK_ERROR_NOT_WAVE:
      return "not a RIFF WAVE file";
    case ADPCM_BLOCK_ERROR_WAVE_FORMAT:
      return "not plain PCM (format tag 1) with 16 bits, 44100 Hz and the expected channel count";
    case ADPCM_BLOCK_ERROR_NO_DATA_CHUNK:
      return "no data chunk";
    case ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE:
      return "not an ADPCM block file";
    case ADPCM_BLOCK_ERROR_CANNOT_CREATE_OUTPUT:
      return "cannot create output";
    case ADPCM_BLOCK_ERROR_READ:
      return "read error";
    case ADPCM_BLOCK_ERROR_WRITE:
      return "write error";
    case ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE:
      return "output would pass 4 GiB";
    case ADPCM_BLOCK_ERROR_OUTPUT_IS_INPUT:
      return "output is the input";
  }
  // Reached by any int that is no code, negative values and values past the last code alike.
  return UnknownErrorText;
}

}  // extern "C"
