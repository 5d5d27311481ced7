/*
 * Rewrites the fuzzer's arguments into a copy that lives for the whole process, with absolute
 * paths, then creates a folder under /tmp, changes into it and sends the console to a pipe whose
 * read end is non-blocking. One function-local static Scratch holds the folder and the pipe ends,
 * and its destructor empties and removes the folder at exit. EnterScratchFolder must run first and
 * only once, since TakeConsoleText reads the pipe it makes.
 */
#include "fuzz/support/ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "system/Console.h"

namespace adpcm {

namespace {

// An empty folder means EnterScratchFolder has not run yet; both the second-call abort and the
// destructor's early return rely on that, and the pipe ends stay -1 until then.
struct Scratch {
  std::string folder;
  int consoleRead = -1;
  int consoleWrite = -1;
  // Runs at exit: the folder holds only files that the fuzzer itself made.
  ~Scratch() {
    if (folder.empty()) return;
    // The entries are unlinked by their bare names while the folder is still the current
    // directory; a subfolder would not be removed by unlink, and rmdir would then fail.
    for (const std::string& name : FolderEntries()) unlink(name.c_str());
    // The process leaves the folder before removing it, and rmdir is tried only when that change
    // of directory worked.
    if (chdir("/") == 0) rmdir(folder.c_str());
  }
};

Scratch& State() {
  static Scratch scratch;
  return scratch;
}

// Both vectors stay alive after EnterScratchFolder returns because argv points into them.
std::vector<std::string> arguments;
std::vector<char*> argumentPointers;

// The flags whose value is a path; the others carry none.
bool IsPathFlag(const std::string& argument) {
  for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="}) {
    if (argument.rfind(flag, 0) == 0) return true;
  }
  return false;
}

}  // namespace

void EnterScratchFolder(int* argc, char*** argv) {
  Scratch& s = State();
  if (!s.folder.empty()) std::abort();
  char* here = getcwd(nullptr, 0);
  if (here == nullptr) std::abort();
  const std::string base = std::string(here) + "/";
  std::free(here);
  bool prefixGiven = false;
  for (int i = 0; i < *argc; ++i) {
    std::string argument = (*argv)[i];
    // argv[0] is kept as it is; any other argument that is neither a flag nor absolute is taken as
    // a corpus path, so "corpus" becomes the starting directory plus "corpus".
    if (i > 0 && argument[0] != '-' && argument[0] != '/') {
      argument = base + argument;
    } else if (IsPathFlag(argument)) {
      prefixGiven = prefixGiven || argument.rfind("-artifact_prefix=", 0) == 0;
      // value indexes the first character after '=': "-dict=words" gives 6 and becomes "-dict="
      // plus base plus "words"; an empty or absolute value is left alone.
      const std::size_t value = argument.find('=') + 1;
      if (argument.size() > value && argument[value] != '/') argument.insert(value, base);
    }
    arguments.push_back(argument);
  }
  // Without this, crash inputs would land in the scratch folder, which is deleted at exit.
  if (!prefixGiven) arguments.push_back("-artifact_prefix=" + base);
  // The pointers are taken only after arguments has stopped growing, because a push_back can move
  // the strings and leave earlier pointers dangling.
  for (std::string& argument : arguments) argumentPointers.push_back(argument.data());
  argumentPointers.push_back(nullptr);
  *argc = static_cast<int>(arguments.size());
  *argv = argumentPointers.data();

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
  // The loop stops when read returns 0 or -1, so an empty pipe yields an empty string.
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
  // Sorting makes the listing independent of readdir's order.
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
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // A missing file returns before bytes is cleared, so bytes keeps whatever it held.
  if (file == nullptr) return false;
  bytes.clear();
  std::uint8_t buffer[16384];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  // A read error aborts; reaching end of file is the only normal way out of the loop.
  if (std::ferror(file) != 0) std::abort();
  std::fclose(file);
  return true;
}

}  // namespace adpcm
