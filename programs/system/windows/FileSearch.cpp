// The directory listing of the file search on Windows. The system is asked for every entry ("*")
// and the suite's own matcher chooses: the system's matching would also try each entry's short
// 8.3 name, so that "*.wav" matched "a.wavx" (short name A~1.WAV), and its letter case rules are
// not the suite's.
#include <windows.h>

#include "adpcm_block.h"
#include "system/FileSearch.h"
#include "system/System.h"
#include "system/windows/WideText.h"

namespace adpcm::inline programs {

namespace {

// A link (symbolic link, or another reparse point) counts as what it reaches: a regular file is
// matched, a directory or nothing is not.
bool ReachesRegularFile(const std::string& path) {
  const HANDLE file = CreateFileW(Widen(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool regular = GetFileInformationByHandle(file, &info) &&
                       (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                       GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return regular;
}

}  // namespace

std::vector<FoundFile> MatchingFiles(const std::string& directory, std::string_view pattern) {
  std::vector<FoundFile> matches;
  WIN32_FIND_DATAW entry{};
  // FindExInfoBasic: no short names are fetched, which the matcher never looks at anyway.
  const HANDLE listing = FindFirstFileExW(Widen(directory + "*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) return matches;
  do {
    const std::string name = Narrow(entry.cFileName);
    if (name == "." || name == ".." || !MatchesWildcard(pattern, name)) continue;
    // Another run in this directory may be writing an output there right now, and renames it
    // away when done: handing it over would print a line for a file that is not the user's and
    // may be gone by the time it is opened. The shape of those names is the library's, which
    // makes them, so the library's own test tells them.
    if (adpcm_block_is_temporary_name(name.c_str()) != 0) continue;
    // Directories, and links or junctions to directories, which carry the directory attribute.
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    std::string path = directory + name;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !ReachesRegularFile(path)) {
      continue;
    }
    matches.push_back(FoundFile{name, std::move(path)});
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return matches;
}

}  // namespace adpcm::inline programs
