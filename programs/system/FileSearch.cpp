// The wildcard rule and the order of matches, shared by every system; the directory listing is
// the system's (MatchingFiles in posix/ and windows/).
#include "system/FileSearch.h"

#include <algorithm>

#include "system/System.h"

namespace adpcm::inline programs {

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
  const std::string directory = pattern.substr(0, DirectoryPartLength(pattern));
  const std::string_view last = std::string_view(pattern).substr(directory.size());
  matches_ = MatchingFiles(directory, last);
  std::sort(matches_.begin(), matches_.end(),
            [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return FindNext();
}

bool FileSearch::FindNext() {
  if (next_ >= matches_.size()) return false;
  ++next_;
  return true;
}

}  // namespace adpcm::inline programs
