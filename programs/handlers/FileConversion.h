// The shape all four FileHandlers share, on the public C API of libadpcm-block alone: the found
// file is checked by the library, refused with the program's text or skipped when its output name
// is one this run has written, then converted by the library into NAME plus the program's
// extension in the current directory; the line ends with one result text. The library's failures
// are raised as the programs' failures of the same kind with the library's message, so the frame
// reports them as any other failure ("Exception EFOpenError in module ... at ...").
#pragma once

#include <span>

#include "adpcm_block.h"
#include "texts/TextTable.h"
#include "system/FileSearch.h"

namespace adpcm {

// A refusal code of the library and the text that ends the line for it.
struct Refusal {
  adpcm_block_error code;
  TextIndex text;
};

// What one program asks of the library.
struct FileConversion {
  int channels;
  TextIndex extension;  // the output's extension text
  // The library's check of an input (adpcm_block_check_wave_file, adpcm_block_check_block_file)
  // and the conversion it answers for (adpcm_block_encode_file, adpcm_block_decode_file).
  adpcm_block_error (*check)(const char* input, int channels, adpcm_block_file_report* report);
  adpcm_block_error (*convert)(const char* input, const char* output, int channels,
                               const adpcm_block_options* options,
                               adpcm_block_file_report* report);
  // Every code of check and convert that refuses the input; any other code but
  // ADPCM_BLOCK_OK is a failure that ends the run.
  std::span<const Refusal> refusals;
};

// Converts found.path and ends the per-file line with one result text: the refusal's text (no
// output is created then), OutputTaken when the output name reaches a file this run has already
// written (a.wav and a.WAV), or DoneText once the output is complete. A refusal comes before
// OutputTaken. An input that cannot be opened, an output that cannot be created (the input itself
// by any name included) and failing reads and writes raise EFOpenError, EFCreateError, EReadError
// or EWriteError with the library's message; memory that cannot be had raises std::bad_alloc.
void ConvertFoundFile(const FileConversion& conversion, const FoundFile& found,
                      const adpcm_block_options& settings);

}  // namespace adpcm
