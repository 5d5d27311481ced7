#include "frame/KernelChoice.h"

#include <cstdlib>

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

}  // namespace

KernelPath ChosenKernelPath() {
  static const KernelPath chosen = Choose();
  return chosen;
}
