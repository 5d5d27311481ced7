// The FileHandler of decode_mono: the library's decode call run on a found mono block file, its
// result as the text that ends the per-file line, and the output named in the current directory
// like the input with the part from its last '.' on replaced by ".dec.wav".
#pragma once

#include "adpcm_block.h"
#include "system/FileSearch.h"

namespace adpcm {

// Opens found.path, derives the output name from found.name, and ends the console line with
// DoneText, BadBlockFile or OutputTaken. A file is refused, and no output is created, when it is
// empty, when its size is not a whole number of 36-byte blocks, when its first header word has any
// of bits 16..31 set (a file starts at step index 0), or when its WAVE would pass 4 GiB. An input
// that cannot be opened, an output that cannot be created (the input itself included, by whatever
// name) and failing reads and writes raise, and end the run.
void DecodeFile(const FoundFile& found, const adpcm_block_options& settings);

}  // namespace adpcm
