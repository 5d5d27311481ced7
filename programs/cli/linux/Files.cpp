// The command's system layer on POSIX systems.
#include "cli/Files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>

namespace adpcm::cli {

namespace {

// The temporary file being written, for the signal handler: a fixed array, since a handler may
// not allocate. Only one output is open at a time (outputs are written one after the other).
constexpr std::size_t TemporaryPathRoom = 4096;
// Written only while temporaryPathSet is 0; the handler reads it only when the flag is 1.
char temporaryPath[TemporaryPathRoom];
volatile std::sig_atomic_t temporaryPathSet = 0;

constexpr std::array EndingSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void RemoveTemporaryAndEnd(int signal) {
  // After the file is removed, the default action is restored and the signal raised again, so the
  // process ends as that signal would have ended it.
  if (temporaryPathSet != 0) unlink(temporaryPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

std::string Reason(int error) { return std::strerror(error); }

std::string Reason() { return Reason(errno); }

// The hidden temporary name beside path: "." NAME "." 8 characters of 0-9 a-z ".tmp", NAME cut to
// the 200 bytes that adpcm_block_is_temporary_name allows.
std::string TemporaryNameBeside(const std::string& path, std::mt19937& random) {
  // "dir/song.wav" becomes something like "dir/.song.wav.k3x09qaz.tmp".
  constexpr std::size_t LongestName = 200;
  constexpr std::size_t RandomCharacters = 8;
  constexpr char Alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const std::size_t directory = DirectoryPartLength(path);
  // Only the file name is cut to 200 bytes; the directory part is kept whole.
  std::string name = path.substr(directory, LongestName);
  std::string result = path.substr(0, directory) + "." + name + ".";
  // sizeof Alphabet counts the terminating null, so subtracting 2 gives 35, the last of the 36
  // characters.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof Alphabet - 2);
  for (std::size_t i = 0; i < RandomCharacters; ++i) result += Alphabet[pick(random)];
  return result + ".tmp";
}

void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop advances by what it took.
    const ssize_t written = write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A standard output left non-blocking by whoever started us is waited for.
        pollfd ready{fd, POLLOUT, 0};
        // poll's result is not checked; the write is simply tried again.
        poll(&ready, 1, -1);
        continue;
      }
      throw FileError("write error: " + Reason());
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace

std::vector<std::string> StartUp(int argc, char** argv) {
  // Ignored so that a closed output pipe or a file over the size limit shows as a write error from
  // WriteAll, rather than ending the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  for (int signal : EndingSignals) {
    struct sigaction old {};
    sigaction(signal, nullptr, &old);
    // A signal that is already ignored stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
  }
  return std::vector<std::string>(argv, argv + argc);
}

struct Input::Handle {
  int fd = -1;
  bool owned = false;
};

Input::Input(const std::string& name) : handle_(std::make_unique<Handle>()) {
  if (name == StandardStreamName) {
    // Standard input is not closed by the destructor, since owned stays false.
    handle_->fd = STDIN_FILENO;
  } else {
    handle_->fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle_->fd < 0) throw FileError("cannot open: " + Reason());
    handle_->owned = true;
  }
  struct stat info {};
  if (fstat(handle_->fd, &info) != 0) throw FileError("cannot open: " + Reason());
  if (S_ISDIR(info.st_mode)) throw FileError("cannot open: " + Reason(EISDIR));
  // size_ is set only for regular files.
  if (S_ISREG(info.st_mode)) size_ = static_cast<std::uint64_t>(info.st_size);
  // Device and inode identify the input, so an Output can refuse to replace it.
  identity_ = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino)};
}

Input::~Input() {
  if (handle_->owned) close(handle_->fd);
}

std::size_t Input::Read(void* buffer, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  // Loops over short reads, so fewer than size bytes come back only at the end of the input, as
  // ReadBytes requires.
  while (total < size) {
    const ssize_t got = read(handle_->fd, bytes + total, size - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError("read error: " + Reason());
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return total;
}

struct Output::Handle {
  int fd = -1;
  std::string path;
  std::string temporary;  // empty for standard output
  std::optional<mode_t> keptMode;
  bool committed = false;
};

Output::Output(const std::string& path, const std::optional<FileIdentity>& input, bool replace)
    : handle_(std::make_unique<Handle>()) {
  handle_->path = path;
  if (path == StandardStreamName) {
    handle_->fd = STDOUT_FILENO;
    return;
  }
  struct stat seen {};
  // lstat sees a symbolic link itself and stat sees what it leads to; both are compared with the
  // input, so a link to the input is refused too.
  if (lstat(path.c_str(), &seen) == 0) {
    struct stat reached {};
    const bool reaches = stat(path.c_str(), &reached) == 0;
    const auto same = [&](const struct stat& s) {
      return input && FileIdentity{static_cast<std::uint64_t>(s.st_dev),
                                   static_cast<std::uint64_t>(s.st_ino)} == *input;
    };
    if (same(seen) || (reaches && same(reached))) {
      throw FileError("cannot create " + path + ": the output would replace the input");
    }
    if (S_ISDIR(seen.st_mode) || (reaches && S_ISDIR(reached.st_mode))) {
      throw FileError("cannot create " + path + ": " + Reason(EISDIR));
    }
    if (!S_ISREG(seen.st_mode) && !S_ISLNK(seen.st_mode)) {
      throw FileError("cannot create " + path + ": not a regular file");
    }
    if (!replace) throw FileError("cannot create " + path + ": the file exists (-f replaces it)");
    // Permission bits of a replaced regular file are restored in Commit. A symbolic link is
    // replaced by the new file, not followed.
    if (S_ISREG(seen.st_mode)) handle_->keptMode = seen.st_mode & 07777;
  }
  std::random_device seed;
  std::mt19937 random(seed());
  constexpr int Attempts = 100;
  // O_EXCL fails with EEXIST when the name is taken, and then a fresh random name is tried, up to
  // 100 times.
  for (int attempt = 0; attempt < Attempts && handle_->fd < 0; ++attempt) {
    std::string temporary = TemporaryNameBeside(path, random);
    // The name and its terminating null must fit in temporaryPath.
    if (temporary.size() >= TemporaryPathRoom)
      throw FileError("cannot create " + path + ": " + Reason(ENAMETOOLONG));
    // The name is published to the handler before the file exists, so that a signal between the
    // two cannot leave it behind; removing a name not yet made does no harm.
    temporaryPathSet = 0;
    std::memcpy(temporaryPath, temporary.c_str(), temporary.size() + 1);
    temporaryPathSet = 1;
    handle_->fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle_->fd >= 0) {
      handle_->temporary = std::move(temporary);
    } else if (errno != EEXIST) {
      const int error = errno;
      temporaryPathSet = 0;
      throw FileError("cannot create " + path + ": " + Reason(error));
    }
  }
  if (handle_->fd < 0) {
    temporaryPathSet = 0;
    throw FileError("cannot create " + path + ": " + Reason(EEXIST));
  }
}

Output::~Output() {
  // Standard output and committed files are left alone; an unfinished temporary file is closed and
  // removed.
  if (handle_->temporary.empty() || handle_->committed) return;
  close(handle_->fd);
  unlink(handle_->temporary.c_str());
  temporaryPathSet = 0;
}

void Output::Write(const void* data, std::size_t size) { WriteAll(handle_->fd, data, size); }

void Output::Commit() {
  if (handle_->temporary.empty()) return;
  // The mode is set on the open descriptor before the rename, so the file appears under its name
  // with the old permissions.
  if (handle_->keptMode && fchmod(handle_->fd, *handle_->keptMode) != 0) {
    throw FileError("cannot create " + handle_->path + ": " + Reason());
  }
  // close can report a write that failed late, so its result is checked before the file is renamed
  // into place.
  if (close(handle_->fd) != 0) {
    const int error = errno;
    handle_->fd = -1;
    throw FileError("write error: " + Reason(error));
  }
  handle_->fd = -1;
  // rename replaces path in one step, and needs the temporary on the same file system, hence the
  // name beside it.
  if (rename(handle_->temporary.c_str(), handle_->path.c_str()) != 0) {
    throw FileError("cannot create " + handle_->path + ": " + Reason());
  }
  handle_->committed = true;
  temporaryPathSet = 0;
}

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }
bool StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

bool IsDirectory(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::size_t DirectoryPartLength(const std::string& name) {
  // "a/b.wav" gives 2; "b.wav" gives 0.
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

char PathSeparator() { return '/'; }

}  // namespace adpcm::cli
