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
// The size that carries the quality level (1.4.0).
constexpr std::size_t QualityOptionsSize = offsetof(adpcm_block_options, quality) + sizeof(int);
constexpr std::size_t OptionsAlignment = alignof(adpcm_block_options);
static_assert(sizeof(adpcm_block_options) ==
                  (QualityOptionsSize + OptionsAlignment - 1) / OptionsAlignment * OptionsAlignment,
              "a new field needs its own size check in ReadOptions");

}  // namespace

adpcm_block_error ReadOptions(const adpcm_block_options* options, Settings& settings) {
  if (options == nullptr) {
    settings = Settings{BestKernelPath(), 0, 0};
    return ADPCM_BLOCK_OK;
  }
  if (options->size < FirstOptionsSize) return ADPCM_BLOCK_ERROR_OPTION;
  if (options->workers > ADPCM_BLOCK_MAX_WORKERS) return ADPCM_BLOCK_ERROR_OPTION;
  // A program built against a header before the field codes at level 0, as it did.
  const int quality = options->size >= QualityOptionsSize ? options->quality : 0;
  if (quality < 0 || quality > ADPCM_BLOCK_QUALITY_MAX) return ADPCM_BLOCK_ERROR_OPTION;
  KernelPath path = BestKernelPath();
  if (options->kernel != ADPCM_BLOCK_KERNEL_AUTO) {
    const std::optional<KernelPath> asked = KernelPathFor(options->kernel);
    if (!asked) return ADPCM_BLOCK_ERROR_OPTION;
    path = UsableKernelPath(*asked);
  }
  settings = Settings{path, options->workers, quality};
  return ADPCM_BLOCK_OK;
}

}  // namespace adpcm::library

extern "C" adpcm_block_error adpcm_block_options_init(adpcm_block_options* options) {
  if (options == nullptr) return ADPCM_BLOCK_ERROR_NULL_POINTER;
  *options = adpcm_block_options{};
  options->size = sizeof(adpcm_block_options);
  options->kernel = ADPCM_BLOCK_KERNEL_AUTO;
  options->workers = 0;
  options->quality = 0;
  return ADPCM_BLOCK_OK;
}
