#include "fuzz/support/ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/Console.h"

namespace {

struct Scratch {
  std::string folder;
  int consoleRead = -1;
  int consoleWrite = -1;
  // Runs at exit: the folder holds only files that the fuzzer itself made.
  ~Scratch() {
    if (folder.empty()) return;
    for (const std::string& name : FolderEntries()) unlink(name.c_str());
    if (chdir("/") == 0) rmdir(folder.c_str());
  }
};

Scratch& State() {
  static Scratch scratch;
  return scratch;
}

}  // namespace

void EnterScratchFolder() {
  Scratch& s = State();
  if (!s.folder.empty()) return;
  char pattern[] = "/tmp/suite_fuzz.XXXXXX";
  int ends[2];
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0 || pipe(ends) != 0 ||
      fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
    std::abort();
  }
  s.folder = pattern;
  s.consoleRead = ends[0];
  s.consoleWrite = ends[1];
  ConsoleRedirect(s.consoleWrite, true);
}

std::string TakeConsoleText() {
  std::string text;
  char buffer[512];
  ssize_t n = 0;
  while ((n = read(State().consoleRead, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::vector<std::string> FolderEntries() {
  std::vector<std::string> names;
  DIR* listing = opendir(".");
  if (listing == nullptr) std::abort();
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

void WriteWholeFile(const std::string& name, std::span<const std::uint8_t> bytes) {
  std::FILE* file = std::fopen(name.c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::abort();
  }
}

bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes) {
  std::ifstream file(name, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return true;
}
