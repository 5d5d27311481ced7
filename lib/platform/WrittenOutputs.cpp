#include "platform/WrittenOutputs.h"

#include <atomic>
#include <mutex>
#include <set>

#include "platform/FileStream.h"
#include "platform/System.h"

namespace adpcm {

namespace {

// Outputs as files (FileIdentity: volume, file number and the time of their last change), so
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

bool SameFile(const char* first, const char* second) {
  FileIdentity one{};
  FileIdentity other{};
  return IdentityOf(first, one) && IdentityOf(second, other) && one[0] == other[0] &&
         one[1] == other[1];
}

}  // namespace adpcm
