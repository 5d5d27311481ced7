// The shared test helpers on Windows (TestSupport.h): the programs are started with
// CreateProcessW, their standard output going to a file or a pipe as a user's would.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <system_error>

#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device seed;
  // The process id is mixed into the seed, so concurrent test processes draw different names.
  std::mt19937_64 random(seed() ^ GetCurrentProcessId());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("adpcm-test-" + std::to_string(random() % 1000000000u));
    // create_directory returns false when the name already exists, so a clash tries another name,
    // up to 100 times before throwing.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFileText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

namespace {

std::wstring Widen(const std::string& text) {
  // Empty text returns at once, so no zero-length conversion is requested.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures the UTF-16 length; the second converts into a string of that
  // size.
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  return wide;
}

// The cross build compiles in the build machine's paths of the programs ("/work/..."); under
// wine that machine's root is drive Z:. A native Windows path is left as it is.
std::wstring ProgramPath(const std::string& program) {
  std::wstring path = Widen(program);
  // E.g. "/work/bin/tool" becomes "Z:\work\bin\tool".
  if (!path.empty() && path.front() == L'/') path = L"Z:" + path;
  for (wchar_t& unit : path) {
    if (unit == L'/') unit = L'\\';
  }
  return path;
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged: backslashes count only
// before a quote, where they are doubled.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
  line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t unit : argument) {
    if (unit == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled plus one to escape it, e.g. a"b is written as a\"b;
    // elsewhere they pass through unchanged.
    line.append(unit == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    line += unit;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

std::string ReadAll(HANDLE pipe) {
  std::string text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(pipe, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
  return text;
}

HANDLE CreateInheritable(const fs::path& path, DWORD access, DWORD disposition) {
  // Inheritable, so the child receives the handle when CreateProcessW is told to inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

ProgramRun RunProgramFile(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options) {
  // A full device, a non-blocking pipe, a file size limit and another user have no counterpart
  // the tests can set up here; the tests that need them are Linux's.
  if (options.dropPrivileges || options.fileSizeLimit != 0 ||
      options.stdoutKind == StdoutKind::FullDevice ||
      options.stdoutKind == StdoutKind::SlowNonBlockingPipe) {
    throw std::runtime_error("this kind of run is not available on Windows");
  }
  TempDir captureDir;
  const fs::path outFile = captureDir / "stdout";
  const fs::path errFile = captureDir / "stderr";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE out = INVALID_HANDLE_VALUE;
  if (options.stdoutKind == StdoutKind::File) {
    out = CreateInheritable(outFile, GENERIC_WRITE, CREATE_ALWAYS);
  } else if (!CreatePipe(&readEnd, &out, &inherit, 0)) {
    throw std::runtime_error("CreatePipe");
  } else {
    // The read end is kept out of the child, which then holds only the write end; for ClosedPipe
    // the read end is also closed here, leaving no reader anywhere.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    if (options.stdoutKind == StdoutKind::ClosedPipe) {
      CloseHandle(readEnd);
      readEnd = nullptr;
    }
  }
  const HANDLE err = CreateInheritable(errFile, GENERIC_WRITE, CREATE_ALWAYS);
  // NUL is the Windows null device, used when no stdin file is given.
  const HANDLE in = CreateInheritable(options.stdinFile.empty() ? fs::path("NUL") : options.stdinFile,
                                      GENERIC_READ, OPEN_EXISTING);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot set up the standard handles");
  }

  const std::wstring path = ProgramPath(program);
  std::wstring line;
  // The program path is quoted into the command line as its first word, as argv[0].
  AppendQuoted(line, path);
  for (const std::string& arg : args) {
    line += L' ';
    AppendQuoted(line, Widen(arg));
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring workDir = options.workDir.wstring();
  const BOOL started =
      CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                     workDir.empty() ? nullptr : workDir.c_str(), &startup, &process);
  // The parent closes its copies right away, so once the child exits no write end remains and
  // ReadAll reaches the end.
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  if (!started) {
    if (readEnd != nullptr) CloseHandle(readEnd);
    throw std::runtime_error("cannot start " + program);
  }
  ProgramRun run;
  if (readEnd != nullptr) {
    // The pipe is drained before waiting, so a child writing more than the pipe holds cannot
    // stall.
    run.out = ReadAll(readEnd);
    CloseHandle(readEnd);
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.hProcess, &exitCode);
  // There is no signal case here: the value is whatever code the process ended with, cast to int.
  run.exitCode = static_cast<int>(exitCode);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  if (options.stdoutKind == StdoutKind::File) {
    const auto bytes = ReadFileBytes(outFile);
    run.out.assign(bytes.begin(), bytes.end());
  }
  const auto errBytes = ReadFileBytes(errFile);
  run.err.assign(errBytes.begin(), errBytes.end());
  return run;
}

unsigned ProcessorsAllowedToThisProcess() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // If the mask cannot be read, one processor is assumed.
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
  unsigned count = 0;
  // Each step clears the lowest set bit, e.g. mask 0b1011 takes three steps and counts 3.
  for (; process != 0; process &= process - 1) ++count;
  return count;
}

// _putenv_s changes the C run-time's copy and the process's own, which CreateProcessW hands on.
void SetEnvironmentValue(const char* name, const std::string& value) {
  _putenv_s(name, value.c_str());
}

// _putenv_s with an empty value removes the variable.
void RemoveEnvironmentValue(const char* name) { _putenv_s(name, ""); }

FileSizeLimit::FileSizeLimit(std::uint64_t) : savedCurrent_(0), savedMaximum_(0) {
  // The constructor always throws, so the destructor never runs for a FileSizeLimit on Windows.
  throw std::runtime_error("no file size limit on Windows");
}

FileSizeLimit::~FileSizeLimit() = default;

}  // namespace adpcm
