/*
 * Picks a file's coding thread count, never above MaxCodingWorkers.
 */
#include "parallel/CodingSettings.h"

#include <algorithm>

#include "platform/Platform.h"

namespace adpcm {

unsigned CodingWorkerCount(unsigned asked) {
  if (asked != 0) return std::min(asked, MaxCodingWorkers);
  // Zero means one per usable processor, so eight processors give 4.
  return std::min(UsableProcessors(), MaxCodingWorkers);
}

}  // namespace adpcm
