// A program's start-up and the system services of the programs' system layer on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "system/Console.h"
#include "system/WrittenOutputs.h"
#include "system/Platform.h"
#include "system/System.h"
#include "system/windows/WideText.h"

namespace adpcm::inline programs {

namespace {

std::string BaseName(const std::string& path) {
  const auto separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The executable's file name as the system has it, extension included ("encode_mono.exe"), as a
// Windows program names its module.
std::string RunningExecutable(const char* argv0) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return BaseName(argv0 != nullptr ? argv0 : "");
    if (length < path.size()) {
      path.resize(length);
      return BaseName(Narrow(path));
    }
    path.resize(path.size() * 2);
  }
}

// The arguments as the user typed them, in UTF-8. The C run-time's argv holds them in the ANSI
// code page, where a name with letters outside it is lost; the wide command line has them all.
// It is split by the system's rules, and no wildcard is expanded: the pattern is the program's.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace

void InitPlatform(int argc, char** argv) {
  // No message box for a drive without a disk: the name fails like any other.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // The console writes go to the handle directly; the C run-time's standard output is switched
  // to binary too, so that nothing written through it could turn LF into CR LF either.
  _setmode(_fileno(stdout), _O_BINARY);
  // The library removes a conversion's temporary file on the console's control events only when
  // asked: a library installs no handler in a program that did not ask for one.
  adpcm_block_remove_temporary_files_on_signals();
  TrackOutputsOfThisRun();
  // The allocator of the C run-time keeps freed memory in its heap for reuse on its own, so
  // nothing is asked of it here (the POSIX side has to ask).
  KeepCommandLine(CommandLineArguments(argc, argv), RunningExecutable(argc > 0 ? argv[0] : nullptr));
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  ConsoleRedirect(reinterpret_cast<NativeHandle>(output), GetFileType(output) == FILE_TYPE_CHAR);
}

std::size_t DirectoryPartLength(std::string_view name) {
  const auto separator = name.find_last_of("/\\");
  if (separator != std::string_view::npos) return separator + 1;
  // "C:song.wav" names song.wav in drive C's current directory.
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive ? 2 : 0;
}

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

}  // namespace adpcm::inline programs
