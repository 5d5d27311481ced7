// What the programs' system layer asks of the operating system, one implementation per system
// (linux/System.cpp, windows/System.cpp); the sources beside this header share everything else.
// Inside programs/system only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/FileSearch.h"
#include "system/NativeHandle.h"

namespace adpcm::inline programs {

// Keeps the command line (UTF-8) and the module name for ParamStr and ModuleName.
void KeepCommandLine(std::vector<std::string> arguments, std::string moduleName);

// How many bytes of name are its directory part, the last separator included: '/' on POSIX;
// '/', '\' or the ':' of a drive ("C:name") on Windows. 0 when name has none. The library keeps
// the same rule for the temporary names it makes beside an output; the programs name their
// outputs and search their patterns with their own copy, as they see nothing of its inside.
std::size_t DirectoryPartLength(std::string_view name);

// A file as the system tells one from another: its volume (device), its number on the volume
// (inode, file index), and two time stamps of its last change, so that a file that reuses the
// number of a removed one is not taken for it.
using FileIdentity = std::array<std::uint64_t, 4>;
// The identity of the file that name reaches, links followed; false when there is none.
bool IdentityOf(const std::string& name, FileIdentity& identity);

// Writes all of text to handle, waiting while a non-blocking output is full; raises EInOutError
// with the system's reason when it cannot.
void WriteAllToOutput(NativeHandle handle, const char* text, std::size_t length);

// The entries of directory ("" is the current one) whose names match pattern (MatchesWildcard)
// and that are regular files or links to one, never the temporary files of outputs
// (adpcm_block_is_temporary_name); unsorted.
std::vector<FoundFile> MatchingFiles(const std::string& directory, std::string_view pattern);

}  // namespace adpcm::inline programs
