#include "handlers/DecodeHandler.h"

#include "handlers/FileConversion.h"

namespace adpcm {

namespace {

// A file too long for the WAVE's size fields is refused with the same text as any other file
// that is no mono block file.
constexpr Refusal MonoBlockRefusals[] = {
    {ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE, BadBlockFile},
    {ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE, BadBlockFile},
};

constexpr FileConversion MonoDecoding{1, ExtDecodeMono, adpcm_block_check_block_file,
                                      adpcm_block_decode_file, MonoBlockRefusals};

}  // namespace

void DecodeFile(const FoundFile& found, const adpcm_block_options& settings) {
  ConvertFoundFile(MonoDecoding, found, settings);
}

}  // namespace adpcm
