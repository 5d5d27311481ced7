/*
 * POSIX implementation of the shared test helpers. RunProgramFile forks and, in the child,
 * redirects the three standard streams as RunOptions asks, optionally drops to user and group
 * 65534 and sets a file size limit, then execs the program, through the emulator prefix from
 * ProgramCommand unless hostProgram is set. The parent drains any stdout pipe before waiting, and
 * reads the captured files only after the child has exited. FileSizeLimit and the environment
 * wrappers act on the test process itself, and the programs it starts inherit that.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "tests/support/ProgramEmulator.h"

namespace adpcm {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "adpcm-test-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in templ's own buffer, so templ names the created directory
  // afterwards.
  if (mkdtemp(templ.data()) == nullptr) throw std::system_error(errno, std::generic_category());
  path_ = templ;
  // The directory is opened to everybody so that a run without privileges can work inside it.
  fs::permissions(path_, fs::perms::all);
}

TempDir::~TempDir() {
  // Errors are swallowed so the destructor never throws.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable file throws instead of yielding empty bytes.
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so a failed open and a failed write both throw.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFileText(const fs::path& path, const std::string& text) {
  WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

namespace {

// Reads until end of file, which a pipe reports only once every write end is closed; EINTR
// retries, and any other error ends the read with what was gathered.
std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::vector<std::string> ProgramCommand(const std::string& program,
                                        const std::vector<std::string>& guestEnvironment) {
  // Without an emulator the program runs directly and guestEnvironment is not used.
  if (ProgramEmulator.empty()) return {program};
  std::vector<std::string> command = ProgramEmulator;
  for (const std::string& entry : guestEnvironment) {
    command.push_back("-E");  // qemu's option that sets a variable for the program alone
    command.push_back(entry);
  }
  command.push_back(program);
  return command;
}

ProgramRun RunProgramFile(const std::string& program, const std::vector<std::string>& args,
                          const RunOptions& options) {
  // Holds the child's stdout and stderr files; it and they are removed when this function returns.
  TempDir captureDir;
  const fs::path outFile = captureDir / "stdout";
  const fs::path errFile = captureDir / "stderr";
  const bool slowPipe = options.stdoutKind == StdoutKind::SlowNonBlockingPipe;
  const bool usesPipe = options.stdoutKind == StdoutKind::Pipe ||
                        options.stdoutKind == StdoutKind::ClosedPipe || slowPipe;
  int outPipe[2] = {-1, -1};
  if (usesPipe && pipe(outPipe) != 0) throw std::runtime_error("pipe");
  if (slowPipe) {
    constexpr int OnePage = 4096;
    // Shrinking the pipe to one page lets a few writes fill it; the result is not checked.
    fcntl(outPipe[1], F_SETPIPE_SZ, OnePage);
    // The flag belongs to the open pipe end, so the program inherits it as its standard output.
    fcntl(outPipe[1], F_SETFL, fcntl(outPipe[1], F_GETFL) | O_NONBLOCK);
  }
  // Closed before the fork, so no process ever holds a reader and the child's writes meet a pipe
  // with no reader.
  if (options.stdoutKind == StdoutKind::ClosedPipe) close(outPipe[0]);
  std::vector<std::string> command =
      options.hostProgram ? std::vector<std::string>{program} : ProgramCommand(program);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    // Setup failures in the child exit with 126 and a failed exec with 127; _exit skips the
    // parent's copied exit handlers and stdio buffers.
    if (chdir(options.workDir.c_str()) != 0) _exit(126);
    int out = -1;
    switch (options.stdoutKind) {
      case StdoutKind::File:
        out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        break;
      case StdoutKind::Pipe:
      case StdoutKind::SlowNonBlockingPipe:
        // The child keeps only the write end, so the parent is the sole reader.
        close(outPipe[0]);
        out = outPipe[1];
        break;
      case StdoutKind::ClosedPipe:
        out = outPipe[1];
        break;
      case StdoutKind::FullDevice:
        out = open("/dev/full", O_WRONLY);
        break;
    }
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = open(options.stdinFile.empty() ? "/dev/null" : options.stdinFile.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.dropPrivileges) {
      // The group is changed first, since after setuid the process would no longer be allowed to
      // change it.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(126);
    }
    if (options.fileSizeLimit != 0) {
      // The limit as `ulimit -f` in a shell sets it: SIGXFSZ keeps its default, killing
      // disposition, so a write past the limit fails with EFBIG only in a program that ignores
      // the signal itself.
      const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      std::signal(SIGXFSZ, SIG_DFL);
    }
    std::vector<char*> argv;
    // execv wants mutable char pointers; the argument strings are not modified by it.
    for (std::string& word : command) argv.push_back(word.data());
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // execv does not search PATH, so argv[0], the emulator or the program, must be a path.
    execv(argv[0], argv.data());
    _exit(127);
  }

  ProgramRun run;
  if (options.stdoutKind == StdoutKind::Pipe || slowPipe) {
    // The parent drops its write end, or ReadAll would never see end of file.
    close(outPipe[1]);
    // A 0.3 s pause lets the child fill the one-page pipe and meet EAGAIN before draining starts.
    if (slowPipe) usleep(300000);
    // Draining before waitpid keeps a child that writes more than the pipe holds from blocking
    // forever.
    run.out = ReadAll(outPipe[0]);
    close(outPipe[0]);
  } else if (options.stdoutKind == StdoutKind::ClosedPipe) {
    close(outPipe[1]);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  // A child killed by a signal, e.g. SIGPIPE or SIGXFSZ, reports -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (options.stdoutKind == StdoutKind::File) {
    const auto bytes = ReadFileBytes(outFile);
    run.out.assign(bytes.begin(), bytes.end());
  }
  const auto errBytes = ReadFileBytes(errFile);
  run.err.assign(errBytes.begin(), errBytes.end());
  return run;
}

unsigned ProcessorsAllowedToThisProcess() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // If the affinity cannot be read, one processor is assumed.
  return sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? static_cast<unsigned>(CPU_COUNT(&allowed))
                                                             : 1;
}

void SetEnvironmentValue(const char* name, const std::string& value) {
  setenv(name, value.c_str(), 1);
}

void RemoveEnvironmentValue(const char* name) { unsetenv(name); }

FileSizeLimit::FileSizeLimit(std::uint64_t bytes) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  savedCurrent_ = saved.rlim_cur;
  savedMaximum_ = saved.rlim_max;
  // Ignoring SIGXFSZ turns a write past the limit into an EFBIG error instead of killing the test
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit changes; keeping the hard limit lets the destructor raise it back.
  const rlimit limit{bytes, saved.rlim_max};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
}

FileSizeLimit::~FileSizeLimit() {
  const rlimit saved{savedCurrent_, savedMaximum_};
  setrlimit(RLIMIT_FSIZE, &saved);
  // The signal is put back to its default, not to whatever disposition it had before.
  std::signal(SIGXFSZ, SIG_DFL);
}

}  // namespace adpcm
