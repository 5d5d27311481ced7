// File search over one directory for a wildcard pattern.
//
// The pattern's directory part runs to its last '/'; the last component may hold '*' (any
// run of characters) and '?' (one character), matched without regard to ASCII letter case, and
// a trailing ".*" also matches the name without it ("take.*" matches "take", "*.*" matches every
// file). Matches are regular files and links to regular files, hidden dot-files included; never
// directories, "." or "..", and never the hidden temporary files that outputs are written to
// (adpcm_block_is_temporary_name), which may be another run's and vanish at any moment. They come
// sorted by name (byte order), so a run is reproducible. A directory part that does not exist
// gives no match.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace adpcm::inline programs {

struct FoundFile {
  std::string name;  // as the directory holds it, without a directory part
  std::string path;  // the directory part of the pattern followed by name: where to open it
};

class FileSearch {
 public:
  // Starts the search; true when there is a first match, which becomes Current().
  bool FindFirst(const std::string& pattern);
  // Moves to the next match; false when none is left.
  bool FindNext();
  const FoundFile& Current() const { return matches_[next_ - 1]; }

 private:
  std::vector<FoundFile> matches_;
  std::size_t next_ = 0;
};

// The wildcard rule of the search, for one name against the last component of a pattern.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace adpcm::inline programs
