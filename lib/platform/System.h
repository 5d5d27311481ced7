// What the run-time layer asks of the operating system, one implementation per system
// (linux/System.cpp, windows/System.cpp); the sources beside this header share everything else.
// Inside the platform only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NativeHandle.h"

namespace adpcm {

// The buffer of a file stream: one system call per 64 KiB, not per block.
constexpr std::uint32_t StreamBufferSize = 64 * 1024;

// How many bytes of name are its directory part, the last separator included: '/' on POSIX;
// '/', '\' or the ':' of a drive ("C:name") on Windows. 0 when name has none.
std::size_t DirectoryPartLength(std::string_view name);

// The longest name (in UTF-8 bytes) that the file system of directory ("" is the current one)
// takes for one entry, or 0 when it does not say.
std::size_t NameLimitIn(const std::string& directory);

// A number that differs from one process to the next and from one call to the next, to make
// temporary names unlikely to meet another run's.
std::uint64_t UniqueSeed();

// A file as the system tells one from another: its volume (device), its number on the volume
// (inode, file index), and two time stamps of its last change, so that a file that reuses the
// number of a removed one is not taken for it.
using FileIdentity = std::array<std::uint64_t, 4>;
// The identity of the file that name reaches, links followed; false when there is none.
bool IdentityOf(const std::string& name, FileIdentity& identity);

// The files this process holds open, by volume and file number (FileStream.cpp).
bool IsOpenInThisProcess(std::uint64_t volume, std::uint64_t file);
void RememberOpenFile(std::uint64_t volume, std::uint64_t file);
void ForgetOpenFile(std::uint64_t volume, std::uint64_t file);

}  // namespace adpcm
