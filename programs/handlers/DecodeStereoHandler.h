// The FileHandler of decode_stereo, written on the public C API of libadpcm-block alone (its
// check and decode calls), which shows that the API carries everything a program of the suite
// needs: the same refusals, the same safe output, the same threads and the same failure reports
// as the programs that run the file coders directly.
#pragma once

#include "parallel/CodingSettings.h"
#include "platform/FileSearch.h"

namespace adpcm {

// Tests found.path as a stereo block file and decodes it to NAME.dec.wav in the current
// directory, ending the console line with DoneText, BadStereoBlockFile (empty, not a whole number
// of 72-byte blocks, a first block whose two header words do not both start at step index 0, or
// a WAVE that would pass 4 GiB; no output then) or OutputTaken. An input that cannot be opened,
// an output that cannot be created and failing reads and writes raise the platform's failure with
// the library's message, and end the run as in the other programs.
void DecodeStereoFile(const FoundFile& found, const CodingSettings& settings);

}  // namespace adpcm
