#include "console/EnvironmentSettings.h"

#include <optional>
#include <string_view>

namespace adpcm {

CodingSettings SettingsFromEnvironment(const char* kernelName, const char* workerCount) {
  CodingSettings settings;
  const std::optional<KernelPath> named =
      kernelName != nullptr ? KernelPathFromName(kernelName) : std::nullopt;
  settings.kernel = named ? UsableKernelPath(*named) : BestKernelPath();
  if (workerCount != nullptr) {
    const std::string_view text(workerCount);
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + static_cast<int>(MaxCodingWorkers)) {
      settings.workers = static_cast<unsigned>(text[0] - '0');
    }
  }
  // Decided here, once per run, rather than for every file.
  settings.workers = CodingWorkerCount(settings.workers);
  return settings;
}

}  // namespace adpcm
