#include "Settings.h"

#include <cstddef>
#include <optional>

#include "KernelOption.h"

namespace adpcm::library {
namespace {

// The size of the struct as first published. A later version only appends fields, reads them
// only when options->size covers them, and keeps accepting this size; a struct smaller than it
// cannot be one a program filled with adpcm_block_options_init.
constexpr std::size_t FirstOptionsSize = offsetof(adpcm_block_options, workers) + sizeof(unsigned);
static_assert(sizeof(adpcm_block_options) == FirstOptionsSize,
              "a new field needs its own size check in ReadOptions");

}  // namespace

adpcm_block_error ReadOptions(const adpcm_block_options* options, Settings& settings) {
  if (options == nullptr) {
    settings = Settings{BestKernelPath(), 0};
    return ADPCM_BLOCK_OK;
  }
  if (options->size < FirstOptionsSize) return ADPCM_BLOCK_ERROR_OPTION;
  if (options->workers > ADPCM_BLOCK_MAX_WORKERS) return ADPCM_BLOCK_ERROR_OPTION;
  KernelPath path = BestKernelPath();
  if (options->kernel != ADPCM_BLOCK_KERNEL_AUTO) {
    const std::optional<KernelPath> asked = KernelPathFor(options->kernel);
    if (!asked) return ADPCM_BLOCK_ERROR_OPTION;
    path = UsableKernelPath(*asked);
  }
  settings = Settings{path, options->workers};
  return ADPCM_BLOCK_OK;
}

}  // namespace adpcm::library

extern "C" adpcm_block_error adpcm_block_options_init(adpcm_block_options* options) {
  if (options == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  *options = adpcm_block_options{};
  options->size = sizeof(adpcm_block_options);
  options->kernel = ADPCM_BLOCK_KERNEL_AUTO;
  options->workers = 0;
  return ADPCM_BLOCK_OK;
}
