// The command's system layer on Windows: wide-character calls throughout, every name converted
// from and to UTF-8 at this boundary.
#include "cli/Files.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs the types windows.h declares.
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>

namespace adpcm::cli {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// UTF-8 to UTF-16; bytes that are no UTF-8 become U+FFFD, so such a name reaches no other file.
std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  return wide;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

// The system's text for an error, in English where it has it, without the closing period.
std::string Reason(DWORD error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text =
      length > 0 ? Narrow(std::wstring_view(message, length)) : "error " + std::to_string(error);
  if (message != nullptr) LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text;
}

std::string Reason() { return Reason(GetLastError()); }

// The temporary file being written, for the console control handler, which runs on a thread of
// its own: a fixed array of UTF-16, as DeleteFileW takes it.
constexpr std::size_t TemporaryUnits = 32768;
wchar_t temporaryPath[TemporaryUnits];
std::atomic<bool> temporaryPathSet{false};

BOOL WINAPI RemoveTemporaryOnControl(DWORD) {
  if (temporaryPathSet.load()) DeleteFileW(temporaryPath);
  // Not handled here: the next handler, the system's, ends the process.
  return FALSE;
}

bool IsTerminal(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

std::optional<FileIdentity> IdentityOfHandle(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber,
                      (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What name reaches, links followed, when it opens at all.
std::optional<FileIdentity> IdentityOfName(const std::wstring& name) {
  const HANDLE file = CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  auto identity = IdentityOfHandle(file);
  CloseHandle(file);
  return identity;
}

std::string TemporaryNameBeside(const std::string& path, std::mt19937& random) {
  constexpr std::size_t LongestName = 200;
  constexpr std::size_t RandomCharacters = 8;
  constexpr char Alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::size_t directory = DirectoryPartLength(path);
  std::string result = path.substr(0, directory) + "." + path.substr(directory, LongestName) + ".";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof Alphabet - 2);
  for (std::size_t i = 0; i < RandomCharacters; ++i) result += Alphabet[pick(random)];
  return result + ".tmp";
}

void WriteAll(HANDLE handle, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  constexpr std::size_t LargestWrite = 1 << 24;
  while (size > 0) {
    DWORD written = 0;
    const auto piece = static_cast<DWORD>(std::min(size, LargestWrite));
    if (!WriteFile(handle, bytes, piece, &written, nullptr))
      throw FileError("write error: " + Reason());
    bytes += written;
    size -= written;
  }
}

}  // namespace

std::vector<std::string> StartUp(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // Binary data goes through the handles, never the C run-time's text mode.
  _setmode(_fileno(stdin), _O_BINARY);
  // Names are printed as UTF-8; a console shows them as such.
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCtrlHandler(RemoveTemporaryOnControl, TRUE);
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Narrow(wide[i]));
  LocalFree(wide);
  return arguments;
}

struct Input::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  bool owned = false;
};

Input::Input(const std::string& name) : handle_(std::make_unique<Handle>()) {
  if (name == StandardStreamName) {
    handle_->file = GetStdHandle(STD_INPUT_HANDLE);
  } else {
    handle_->file = CreateFileW(Widen(name).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_->file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS; say what it is.
      const DWORD attributes = GetFileAttributesW(Widen(name).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw FileError("cannot open: Is a directory");
      }
      throw FileError("cannot open: " + Reason(error));
    }
    handle_->owned = true;
  }
  if (GetFileType(handle_->file) == FILE_TYPE_DISK) {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle_->file, &size)) size_ = static_cast<std::uint64_t>(size.QuadPart);
    identity_ = IdentityOfHandle(handle_->file);
  }
}

Input::~Input() {
  if (handle_->owned) CloseHandle(handle_->file);
}

std::size_t Input::Read(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  constexpr std::size_t LargestRead = 1 << 24;
  while (total < size) {
    DWORD got = 0;
    const auto piece = static_cast<DWORD>(std::min(size - total, LargestRead));
    if (!ReadFile(handle_->file, bytes + total, piece, &got, nullptr)) {
      // The writer of a pipe closing its end is the end of the input.
      if (GetLastError() == ERROR_BROKEN_PIPE) break;
      throw FileError("read error: " + Reason());
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

struct Output::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string path;
  std::string temporary;  // empty for standard output
  bool committed = false;
};

Output::Output(const std::string& path, const std::optional<FileIdentity>& input, bool replace)
    : handle_(std::make_unique<Handle>()) {
  handle_->path = path;
  if (path == StandardStreamName) {
    handle_->file = GetStdHandle(STD_OUTPUT_HANDLE);
    return;
  }
  const std::wstring widePath = Widen(path);
  const DWORD attributes = GetFileAttributesW(widePath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (input && IdentityOfName(widePath) == input)
      throw FileError("cannot create " + path + ": the output would replace the input");
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw FileError("cannot create " + path + ": Is a directory");
    if (!replace) throw FileError("cannot create " + path + ": the file exists (-f replaces it)");
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
      throw FileError("cannot create " + path + ": the file is read-only");
  }
  std::random_device seed;
  std::mt19937 random(seed());
  constexpr int Attempts = 100;
  for (int attempt = 0; attempt < Attempts && handle_->file == INVALID_HANDLE_VALUE; ++attempt) {
    std::string temporary = TemporaryNameBeside(path, random);
    const std::wstring wide = Widen(temporary);
    if (wide.size() >= TemporaryUnits) throw FileError("cannot create " + path + ": the name is too long");
    temporaryPathSet.store(false);
    std::memcpy(temporaryPath, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    temporaryPathSet.store(true);
    // CREATE_NEW never opens what is there, a link included; shared for deletion, so that the
    // control handler can remove it while it is written.
    handle_->file = CreateFileW(wide.c_str(), GENERIC_WRITE, ShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle_->file != INVALID_HANDLE_VALUE) {
      handle_->temporary = std::move(temporary);
    } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD error = GetLastError();
      temporaryPathSet.store(false);
      throw FileError("cannot create " + path + ": " + Reason(error));
    }
  }
  if (handle_->file == INVALID_HANDLE_VALUE) {
    temporaryPathSet.store(false);
    throw FileError("cannot create " + path + ": " + Reason(ERROR_FILE_EXISTS));
  }
}

Output::~Output() {
  if (handle_->temporary.empty() || handle_->committed) return;
  if (handle_->file != INVALID_HANDLE_VALUE) CloseHandle(handle_->file);
  DeleteFileW(Widen(handle_->temporary).c_str());
  temporaryPathSet.store(false);
}

void Output::Write(const void* data, std::size_t size) { WriteAll(handle_->file, data, size); }

void Output::Commit() {
  if (handle_->temporary.empty()) return;
  const bool closed = CloseHandle(handle_->file) != 0;
  handle_->file = INVALID_HANDLE_VALUE;
  if (!closed) throw FileError("write error: " + Reason());
  // MoveFileExW replaces a link at the path, never what it points to.
  if (!MoveFileExW(Widen(handle_->temporary).c_str(), Widen(handle_->path).c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    throw FileError("cannot create " + handle_->path + ": " + Reason());
  }
  handle_->committed = true;
  temporaryPathSet.store(false);
}

bool StandardErrorIsTerminal() { return IsTerminal(STD_ERROR_HANDLE); }
bool StandardOutputIsTerminal() { return IsTerminal(STD_OUTPUT_HANDLE); }

bool IsDirectory(const std::string& name) {
  const DWORD attributes = GetFileAttributesW(Widen(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::size_t DirectoryPartLength(const std::string& name) {
  const auto separator = name.find_last_of("/\\");
  if (separator != std::string::npos) return separator + 1;
  // "C:song.wav" names song.wav in drive C's current directory.
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive ? 2 : 0;
}

char PathSeparator() { return '\\'; }

}  // namespace adpcm::cli
