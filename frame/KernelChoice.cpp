/*
 * Reads ADPCM_KERNEL and ADPCM_WORKERS once each and keeps the answers in function-local statics,
 * so later changes to the environment have no effect.
 */
#include "frame/KernelChoice.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "platform/Platform.h"

namespace {

KernelPath Choose() {
  const char* const asked = std::getenv("ADPCM_KERNEL");
  const std::optional<KernelPath> named =
      asked != nullptr ? KernelPathFromName(asked) : std::nullopt;
  if (!named) return BestKernelPath();
  KernelPath path = *named;
  while (!KernelPathSupported(path)) path = static_cast<KernelPath>(static_cast<int>(path) - 1);
  return path;
}

unsigned ChooseWorkers() {
  if (const char* const asked = std::getenv("ADPCM_WORKERS"); asked != nullptr) {
    const std::string_view text(asked);
    // Only a single digit passes: with MaxCodingWorkers 4, "3" gives 3, while "0", "5" or "12"
    // fall through.
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '0' + static_cast<int>(MaxCodingWorkers)) {
      return static_cast<unsigned>(text[0] - '0');
    }
  }
  return std::min(UsableProcessors(), MaxCodingWorkers);
}

}  // namespace

KernelPath ChosenKernelPath() {
  static const KernelPath chosen = Choose();
  return chosen;
}

unsigned ChosenWorkerCount() {
  static const unsigned chosen = ChooseWorkers();
  return chosen;
}
