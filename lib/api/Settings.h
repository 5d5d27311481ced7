// What an adpcm_block_options struct asks for, checked and resolved for this processor.
#pragma once

#include "adpcm_block.h"
#include "parallel/CodingSettings.h"

namespace adpcm::library {

// The kernel is always one this processor can run; workers is 0..ADPCM_BLOCK_MAX_WORKERS, 0 the
// default; quality is 0..ADPCM_BLOCK_QUALITY_MAX.
using Settings = CodingSettings;
static_assert(ADPCM_BLOCK_MAX_WORKERS == MaxCodingWorkers);

// Fills settings from options (NULL: the defaults). ADPCM_BLOCK_ERROR_OPTION for a size below the
// first version's struct, a kernel that is not an adpcm_block_kernel, too many workers, or a
// quality level out of range; settings is then left as it was.
adpcm_block_error ReadOptions(const adpcm_block_options* options, Settings& settings);

}  // namespace adpcm::library
