// The directory listing of the file search on POSIX systems.
#include <dirent.h>
#include <sys/stat.h>

#include "adpcm_block.h"
#include "system/FileSearch.h"
#include "system/System.h"

namespace adpcm::inline programs {

std::vector<FoundFile> MatchingFiles(const std::string& directory, std::string_view pattern) {
  std::vector<FoundFile> matches;
  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return matches;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesWildcard(pattern, name)) continue;
    // Another run in this directory may be writing an output there right now, and renames it
    // away when done: handing it over would print a line for a file that is not the user's and
    // may be gone by the time it is opened. The shape of those names is the library's, which
    // makes them, so the library's own test tells them.
    if (adpcm_block_is_temporary_name(entry->d_name) != 0) continue;
    std::string path = directory + std::string(name);
    struct stat info {};
    // stat follows links: a link to a regular file is delivered, one to a directory is not.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    matches.push_back(FoundFile{std::string(name), std::move(path)});
  }
  closedir(listing);
  return matches;
}

}  // namespace adpcm::inline programs
