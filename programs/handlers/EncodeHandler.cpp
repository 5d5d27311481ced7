/*
 * Builds a FileConversion from an EncoderConfig, the library's WAVE check and encode call, and the
 * shared refusal table, then hands it to ConvertFoundFile; the mono and stereo handlers differ
 * only in the config they pass.
 */
#include "handlers/EncodeHandler.h"

#include "handlers/FileConversion.h"

namespace adpcm {

namespace {

// The programs tell a missing "data" chunk not apart from any other wrong format.
constexpr Refusal WaveRefusals[] = {
    {ADPCM_BLOCK_ERROR_NOT_WAVE, NotWave},
    {ADPCM_BLOCK_ERROR_WAVE_FORMAT, BadWaveFormat},
    {ADPCM_BLOCK_ERROR_NO_DATA_CHUNK, BadWaveFormat},
};

}  // namespace

void EncodeFile(const EncoderConfig& config, const FoundFile& found,
                const adpcm_block_options& settings) {
  // The channel count and extension come from config, so the conversion is assembled on each call
  // rather than held as a constant.
  const FileConversion conversion{config.channels, config.extension, adpcm_block_check_wave_file,
                                  adpcm_block_encode_file, WaveRefusals};
  ConvertFoundFile(conversion, found, settings);
}

void EncodeMonoFile(const FoundFile& found, const adpcm_block_options& settings) {
  EncodeFile(MonoEncoderConfig, found, settings);
}
void EncodeStereoFile(const FoundFile& found, const adpcm_block_options& settings) {
  EncodeFile(StereoEncoderConfig, found, settings);
}

}  // namespace adpcm
