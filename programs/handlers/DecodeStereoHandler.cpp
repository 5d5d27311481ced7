/*
 * Decodes stereo block files through the shared ConvertFoundFile path; it differs from decode_mono
 * only in using two channels and the stereo refusal text.
 */
#include "handlers/DecodeStereoHandler.h"

#include "handlers/FileConversion.h"

namespace adpcm {

namespace {

// Both refusal codes end the line with the same text.
constexpr Refusal StereoBlockRefusals[] = {
    {ADPCM_BLOCK_ERROR_NOT_BLOCK_FILE, BadStereoBlockFile},
    {ADPCM_BLOCK_ERROR_OUTPUT_TOO_LARGE, BadStereoBlockFile},
};

// The output is named as decode_mono names its own.
constexpr FileConversion StereoDecoding{2, ExtDecodeMono, adpcm_block_check_block_file,
                                        adpcm_block_decode_file, StereoBlockRefusals};

}  // namespace

void DecodeStereoFile(const FoundFile& found, const adpcm_block_options& settings) {
  ConvertFoundFile(StereoDecoding, found, settings);
}

}  // namespace adpcm
