#include "console/EnvironmentSettings.h"

#include <string_view>

namespace adpcm {

namespace {

// The names ADPCM_KERNEL takes, as the public kernel values they ask for: the public enum is the
// contract between the programs and the library, so the programs keep their own small table
// rather than the library's kernel paths.
struct KernelName {
  std::string_view name;
  adpcm_block_kernel kernel;
};

constexpr KernelName KernelNames[] = {
    {"scalar", ADPCM_BLOCK_KERNEL_SCALAR},
    {"avx2", ADPCM_BLOCK_KERNEL_AVX2},
    {"avx512", ADPCM_BLOCK_KERNEL_AVX512},
    {"neon", ADPCM_BLOCK_KERNEL_NEON},
};

}  // namespace

adpcm_block_options SettingsFromEnvironment(const char* kernelName, const char* workerCount) {
  adpcm_block_options options;
  adpcm_block_options_init(&options);
  if (kernelName != nullptr) {
    for (const KernelName& entry : KernelNames) {
      if (entry.name == kernelName) options.kernel = entry.kernel;
    }
  }
  if (workerCount != nullptr) {
    const std::string_view text(workerCount);
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + ADPCM_BLOCK_MAX_WORKERS) {
      options.workers = static_cast<unsigned>(text[0] - '0');
    }
  }
  return options;
}

}  // namespace adpcm
