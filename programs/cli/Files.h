// The command's system layer: its start-up, inputs, safe outputs and terminals; one side per
// system (linux/Files.cpp, windows/Files.cpp), the only code of the command that includes
// operating-system headers. Where the behaviour had to be decided:
// - Names are UTF-8 on every system: on Windows the arguments are taken from the wide command
//   line and every name crosses to the system as UTF-16, as the programs do it.
// - An input is a file, a pipe or a device (process substitution, `<(sox ...)`, is a pipe);
//   "-" is standard input. A directory is refused.
// - An output named by a path is written to a hidden temporary file beside it,
//   ".NAME.XXXXXXXX.tmp" (the shape adpcm_block_is_temporary_name knows, so the programs' file
//   search passes over it), and renamed over the path only when Commit is called. Anything else
//   (a failure, a thrown error, SIGINT, SIGTERM, SIGHUP, SIGQUIT, Ctrl+C) removes it, and what was
//   at the path stays as it was. A link at the path is replaced, never written through; an output
//   that is the input under any of its names, a directory or a device is refused, and an existing
//   file is replaced only when the caller says so. A replaced file's permission bits are kept.
// - A closed pipe (and on POSIX a file size limit) is a failed write with its reason, not a
//   killing signal. "-" as an output is standard output, written as it comes.
// - An ending signal that the command was started with ignored stays ignored (nohup).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace adpcm::cli {

// A failure of the system with one file, its message ready to print after the file's name
// ("cannot open: No such file or directory").
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The name that means standard input or standard output.
inline constexpr const char* StandardStreamName = "-";

// Sets the process up (the signals above; on Windows binary standard streams, UTF-8 console
// output) and returns the arguments, argv[0] included, as UTF-8.
std::vector<std::string> StartUp(int argc, char** argv);

// A file as the system tells one from another (volume and number).
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

class Input {
 public:
  // "-" is standard input. FileError when it cannot be opened or is a directory.
  explicit Input(const std::string& name);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // Up to size bytes; fewer only at the end, and 0 there. FileError on a failed read.
  std::size_t Read(void* buffer, std::size_t size);
  // The size of a regular file, nothing for a pipe, a device or standard input.
  std::optional<std::uint64_t> Size() const { return size_; }
  const std::optional<FileIdentity>& Identity() const { return identity_; }

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  std::optional<std::uint64_t> size_;
  std::optional<FileIdentity> identity_;
};

class Output {
 public:
  // "-" is standard output. Otherwise refuses (FileError) an existing file unless replace is
  // set, a path that reaches the input's identity (when given), a directory or anything but a
  // regular file or a link; then creates the temporary file beside the path.
  Output(const std::string& path, const std::optional<FileIdentity>& input, bool replace);
  // Removes the temporary file unless Commit has renamed it.
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // All of the bytes, or FileError with the system's reason.
  void Write(const void* data, std::size_t size);
  // Closes the temporary file and renames it over the path (FileError when either fails, and the
  // temporary file is removed); for standard output, nothing more to do.
  void Commit();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Whether standard error or standard output is a terminal (a console window on Windows).
bool StandardErrorIsTerminal();
bool StandardOutputIsTerminal();

// Whether name is an existing directory.
bool IsDirectory(const std::string& name);

// The directory part of name, the last separator included ("" for none): '/' on POSIX; '/', '\'
// or a drive's ':' on Windows.
std::size_t DirectoryPartLength(const std::string& name);

// The separator to put between a directory and a name.
char PathSeparator();

}  // namespace adpcm::cli
