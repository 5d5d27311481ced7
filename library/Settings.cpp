#include "Settings.h"

#include <cstddef>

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
  KernelPath path = KernelPath::Scalar;
  switch (options->kernel) {
    case ADPCM_BLOCK_KERNEL_AUTO:
      path = BestKernelPath();
      break;
    case ADPCM_BLOCK_KERNEL_SCALAR:
      path = KernelPath::Scalar;
      break;
    case ADPCM_BLOCK_KERNEL_AVX2:
      path = UsableKernelPath(KernelPath::Avx2);
      break;
    case ADPCM_BLOCK_KERNEL_AVX512:
      path = UsableKernelPath(KernelPath::Avx512);
      break;
    case ADPCM_BLOCK_KERNEL_NEON:
      path = UsableKernelPath(KernelPath::Neon);
      break;
    default:
      return ADPCM_BLOCK_ERROR_OPTION;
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
