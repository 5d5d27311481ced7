// The header alone in C++20 with every warning the compiler has switched on (see CMakeLists), and
// its layout as C++ sees it, for the comparison with C.
// First, so that it is seen to need nothing included before it.
#include "adpcm_block.h"

#include <cstddef>

#include "CCaller.h"

namespace adpcm {

// Only names the header declares, so a C++-only construct in it (or a warning) stops the build.
void cxx_layout(c_layout* layout);
void cxx_layout(c_layout* layout) {
  layout->options_size = sizeof(adpcm_block_options);
  layout->options_kernel = offsetof(adpcm_block_options, kernel);
  layout->options_workers = offsetof(adpcm_block_options, workers);
  layout->in_size = sizeof(adpcm_block_in);
  layout->in_pos = offsetof(adpcm_block_in, pos);
  layout->out_size = sizeof(adpcm_block_out);
  layout->out_pos = offsetof(adpcm_block_out, pos);
  layout->error_size = sizeof(adpcm_block_error);
  layout->kernel_size = sizeof(adpcm_block_kernel);
}

}  // namespace adpcm
