// The system services of the library's run-time layer on Windows. A program's start-up is the
// programs' own (programs/system/windows/System.cpp): a library installs nothing at its callers'
// start.
#include <windows.h>

#include <bit>
#include <cstdint>
#include <string>

#include "platform/AddressWait.h"
#include "platform/Platform.h"
#include "platform/System.h"
#include "platform/windows/WideText.h"

namespace adpcm {

namespace {

std::uint64_t AllowedProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  return static_cast<std::uint64_t>(process);
}

}  // namespace

unsigned UsableProcessors() {
  const int count = std::popcount(AllowedProcessors());
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

int CurrentProcessor() { return static_cast<int>(GetCurrentProcessorNumber()); }

void MoveOffProcessor(int processor) {
  constexpr int MaskBits = 64;
  if (processor < 0 || processor >= MaskBits) return;
  if (static_cast<int>(GetCurrentProcessorNumber()) != processor) return;
  const std::uint64_t allowed = AllowedProcessors();
  if (std::popcount(allowed) < 2) return;
  const std::uint64_t elsewhere = allowed & ~(std::uint64_t{1} << processor);
  if (elsewhere == 0) return;
  // Leaving the processor out of the mask moves the thread at once; putting the old mask back
  // does not move it back.
  const DWORD_PTR previous = SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(elsewhere));
  if (previous != 0) SetThreadAffinityMask(GetCurrentThread(), previous);
}

void PrefaultMemory(void* begin, std::size_t bytes) {
  if (bytes == 0) return;
  WIN32_MEMORY_RANGE_ENTRY range{begin, bytes};
  PrefetchVirtualMemory(GetCurrentProcess(), 1, &range, 0);
}

std::size_t DirectoryPartLength(std::string_view name) {
  const auto separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) return separator + 1;
  // "C:song.wav" names song.wav in drive C's current directory.
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive ? 2 : 0;
}

// NTFS, FAT and exFAT all take 255 UTF-16 units in a name; the temporary names keep few enough
// bytes of UTF-8 to fit that in units as well, so the usual limit applies.
std::size_t NameLimitIn(const std::string&) { return 0; }

std::uint64_t UniqueSeed() {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return static_cast<std::uint64_t>(now.QuadPart) * 2654435761u +
         static_cast<std::uint64_t>(GetCurrentProcessId()) * 40503u;
}

static_assert(sizeof(std::atomic<std::uint64_t>) == sizeof(std::uint64_t) &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "the system waits on the word's own bytes");

void WaitWhileEquals(const std::atomic<std::uint64_t>& word, std::uint64_t seen) {
  const volatile void* address = &word;
  WaitOnAddress(const_cast<volatile void*>(address), &seen, sizeof seen, INFINITE);
}

void WakeAllWaiting(std::atomic<std::uint64_t>& word) { WakeByAddressAll(&word); }

bool IdentityOf(const std::string& name, FileIdentity& identity) {
  // No access asked, only the file's information: this works on a file that another program
  // holds open without sharing, and follows links to what they reach.
  const HANDLE file = CreateFileW(Widen(name).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (!known) return false;
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  identity = {info.dwVolumeSerialNumber, join(info.nFileIndexHigh, info.nFileIndexLow),
              join(info.ftCreationTime.dwHighDateTime, info.ftCreationTime.dwLowDateTime),
              join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
  return true;
}

}  // namespace adpcm
