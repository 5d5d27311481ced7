#include "system/WrittenOutputs.h"

#include <atomic>
#include <mutex>
#include <set>

#include "system/System.h"

namespace adpcm::inline programs {

namespace {

// Outputs as files (FileIdentity: volume, file number and the time of their last change, taken
// right after the conversion renamed the output into place, as nothing changes it between), so
// that a name reached another way (another letter case on a file system that ignores it) is
// found, and a file that merely reuses the number of a removed output is not.
std::atomic<bool> tracked{false};
std::mutex writtenLock;
std::set<FileIdentity> writtenFiles;  // guarded by writtenLock

}  // namespace

void TrackOutputsOfThisRun() { tracked.store(true, std::memory_order_relaxed); }

void RememberWrittenOutput(const std::string& name) {
  FileIdentity identity{};
  if (!tracked.load(std::memory_order_relaxed) || !IdentityOf(name, identity)) return;
  const std::lock_guard lock(writtenLock);
  writtenFiles.insert(identity);
}

bool OutputWrittenThisRun(const std::string& name) {
  FileIdentity identity{};
  if (!tracked.load(std::memory_order_relaxed) || !IdentityOf(name, identity)) return false;
  const std::lock_guard lock(writtenLock);
  return writtenFiles.count(identity) != 0;
}

}  // namespace adpcm::inline programs
