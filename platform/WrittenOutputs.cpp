#include "platform/WrittenOutputs.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "platform/FileStream.h"

namespace adpcm {

namespace {

// Outputs as files: device, inode and the time of their last change, so that a name reached
// another way (another letter case on a file system that ignores it) is found, and a file that
// merely reuses the inode of a removed output is not.
using FileIdentity = std::array<std::uint64_t, 4>;

std::atomic<bool> tracked{false};
std::mutex writtenLock;
std::set<FileIdentity> writtenFiles;  // guarded by writtenLock

FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::uint64_t>(info.st_ctim.tv_sec),
          static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
}

}  // namespace

void TrackOutputsOfThisRun() { tracked.store(true, std::memory_order_relaxed); }

void RememberWrittenOutput(const std::string& name) {
  struct stat info {};
  if (!tracked.load(std::memory_order_relaxed) || stat(name.c_str(), &info) != 0) return;
  const std::lock_guard lock(writtenLock);
  writtenFiles.insert(IdentityOf(info));
}

bool OutputWrittenThisRun(const std::string& name) {
  struct stat info {};
  if (!tracked.load(std::memory_order_relaxed) || stat(name.c_str(), &info) != 0) return false;
  const std::lock_guard lock(writtenLock);
  return writtenFiles.count(IdentityOf(info)) != 0;
}

}  // namespace adpcm
