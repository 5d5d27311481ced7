// The FileHandlers of encode_mono and encode_stereo: the library's encode call run on a found
// file, its result as the text that ends the per-file line, and the output named in the current
// directory after the input with the program's extension.
#pragma once

#include <cstdint>

#include "texts/TextTable.h"
#include "adpcm_block.h"
#include "system/FileSearch.h"

namespace adpcm {

// The one difference between the two encoders.
struct EncoderConfig {
  std::int32_t channels;  // required in the "fmt " chunk, and the channels of the blocks
  TextIndex extension;    // output extension text
};

inline constexpr EncoderConfig MonoEncoderConfig{1, ExtEncodeMono};
inline constexpr EncoderConfig StereoEncoderConfig{2, ExtEncodeStereo};

// Converts found.path and ends the per-file line with one result text. The output is created in
// the current directory, named from found.name. Failures to open or create, and read or write
// errors, raise and are not handled here.
void EncodeFile(const EncoderConfig& config, const FoundFile& found,
                const adpcm_block_options& settings);

// The FileHandlers of the two programs.
void EncodeMonoFile(const FoundFile& found, const adpcm_block_options& settings);
void EncodeStereoFile(const FoundFile& found, const adpcm_block_options& settings);

}  // namespace adpcm
