// What the run-time layer asks of the operating system, one implementation per system
// (linux/System.cpp, windows/System.cpp); the sources beside this header share everything else.
// Inside the platform only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// A failure as the system reports it: errno on POSIX systems, GetLastError() on Windows.
using SystemError = std::uint32_t;

// The stream failures, their message ending with the system's reason for error ("Stream write
// error: No space left on device"), the same on every system (FileStream.cpp).
[[noreturn]] void RaiseReadError(SystemError error);
[[noreturn]] void RaiseWriteError(SystemError error);

// What the file streams ask of the system beyond opening and transfers, on each system's side
// (FileStream.cpp in linux/ and windows/). The order of the calls that end a created file, which
// is what keeps an output whole or absent, is shared: TFileStream::Release and Discard.
//
// The system's text for error, without a closing period, as strerror gives it.
std::string SystemErrorText(SystemError error);
// Closes handle; the handle is gone afterwards whatever the outcome, so it is never closed twice.
// Returns the failure when the system reports one (bytes it still held could not be written).
std::optional<SystemError> CloseFile(NativeHandle handle) noexcept;
// Removes the file name, a link itself and never what it reaches; a failure goes unreported (the
// name is a temporary file on a path that is already failing or being abandoned).
void RemoveFile(const std::string& name);
// Gives the file from the name to, in one step, replacing what is there (a file, or a link itself
// and never what it reaches); false when the name cannot be given and from stays as it was.
bool RenameOver(const std::string& from, const std::string& to);
// The temporary file that a signal, or a console control event on Windows, removes before the
// program ends (RemoveTemporaryFilesOnSignals); one at a time, recorded only when the program
// asked for the handler. Clearing forgets it once it is renamed or removed.
void RecordPendingTemporary(const std::string& name);
void ClearPendingTemporary() noexcept;

}  // namespace adpcm
