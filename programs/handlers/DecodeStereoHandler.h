// The FileHandler of decode_stereo: the library's decode call run on a found stereo block file,
// its result as the text that ends the per-file line, and the output named in the current
// directory like the input with the part from its last '.' on replaced by ".dec.wav".
#pragma once

#include "adpcm_block.h"
#include "system/FileSearch.h"

namespace adpcm {

// Tests found.path as a stereo block file and decodes it to NAME.dec.wav in the current
// directory, ending the console line with DoneText, BadStereoBlockFile (empty, not a whole number
// of 72-byte blocks, a first block whose two header words do not both start at step index 0, or
// a WAVE that would pass 4 GiB; no output then) or OutputTaken. An input that cannot be opened,
// an output that cannot be created and failing reads and writes raise the platform's failure with
// the library's message, and end the run as in the other programs.
void DecodeStereoFile(const FoundFile& found, const adpcm_block_options& settings);

}  // namespace adpcm
