#include "platform/FileSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/TemporaryName.h"

namespace adpcm {

namespace {

char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' matches any run, '?' one character; on a mismatch the last '*' takes one more character.
bool MatchPlain(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (MatchPlain(pattern, name)) return true;
  // A trailing ".*" also matches a name with no dot at all, so "*.*" means every file.
  const bool dotStar = pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*";
  return dotStar && name.find('.') == std::string_view::npos &&
         MatchPlain(pattern.substr(0, pattern.size() - 2), name);
}

bool FileSearch::FindFirst(const std::string& pattern) {
  matches_.clear();
  next_ = 0;
  const auto slash = pattern.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string_view last = std::string_view(pattern).substr(directory.size());

  DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !MatchesWildcard(last, name)) continue;
    // Another run in this directory may be writing an output there right now, and renames it
    // away when done: handing it over would print a line for a file that is not the user's and
    // may be gone by the time it is opened.
    if (IsTemporaryName(name)) continue;
    std::string path = directory + std::string(name);
    struct stat info {};
    // stat follows links: a link to a regular file is delivered, one to a directory is not.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    matches_.push_back(FoundFile{std::string(name), std::move(path)});
  }
  closedir(listing);
  std::sort(matches_.begin(), matches_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return FindNext();
}

bool FileSearch::FindNext() {
  if (next_ >= matches_.size()) return false;
  ++next_;
  return true;
}

}  // namespace adpcm
