// adpcm-block: the command that encodes, decodes, describes and compares files, in the
// conventions of sox, flac and zstd. Exit codes: 0 when every file was done, 1 when any failed
// (the others are still done), 2 for a command line that cannot be run.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "adpcm_block.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Files.h"
#include "cli/Reporter.h"

namespace {

using namespace adpcm::cli;

// The three exit codes Run returns; main adds ExitFailure for an exception that escapes Run.
constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Printed to standard error after a UsageError's message, so a wrong command line ends with a
// short hint and exit 2 rather than the full help.
constexpr const char* ShortUsage =
    "usage: adpcm-block encode [-0..-9] [-j N] [-o FILE | -d DIR] [-f] [-q | -v] FILE...\n"
    "       adpcm-block decode [-c 1|2] [--rate HZ] [-o FILE | -d DIR] [-f] [-q | -v] FILE...\n"
    "       adpcm-block info [-c 1|2] FILE...\n"
    "       adpcm-block compare [--json] [-c 1|2] ORIGINAL.wav CODED\n"
    "Try 'adpcm-block --help' for more.\n";

constexpr const char* Help =
    "usage: adpcm-block COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Converts WAVE files to and from headerless IMA ADPCM block files\n"
    "(.ima mono, .ims stereo).\n"
    "\n"
    "Commands:\n"
    "  encode FILE...     WAVE (PCM of 8, 16, 24 or 32 bits, float of 32 or 64 bits;\n"
    "                     mono or stereo; any rate) to NAME.ima or NAME.ims\n"
    "  decode FILE...     block file to NAME.dec.wav, 16-bit PCM\n"
    "  info FILE...       what a WAVE or block file holds\n"
    "  compare ORIGINAL.wav CODED\n"
    "                     SNR, segmental SNR and peak error per channel of CODED\n"
    "                     (a block file or a decoded WAVE file) against ORIGINAL.wav\n"
    "\n"
    "Options:\n"
    "  -0 ... -9, --quality N\n"
    "                     encode: how hard to search, 0 (the programs' encoder) to 9\n"
    "                     (the cleanest and slowest); default 2\n"
    "  -j N, --workers N  encode: threads (default: one per processor)\n"
    "  -o FILE, --output FILE\n"
    "                     the output of the one input file ('-': standard output)\n"
    "  -d DIR, --directory DIR\n"
    "                     the outputs into DIR instead of beside their inputs\n"
    "  -f, --force        replace existing outputs\n"
    "  -c N, --channels N a block file's channels (default: .ima 1, .ims 2)\n"
    "  --rate HZ          decode: the rate of the WAVE header (default 44100)\n"
    "  --json             compare: the figures as JSON\n"
    "  -q, --quiet        no warnings, no progress line\n"
    "  -v, --verbose      a line per file done\n"
    "  -h, --help         this text\n"
    "  --version          the versions of the command and of libadpcm-block\n"
    "\n"
    "A file named '-' is standard input. Exit status: 0 every file done, 1 a file\n"
    "failed, 2 a wrong command line. See adpcm-block(1).\n";

// Parses the arguments, then answers help and version at once. Otherwise it checks an output
// directory and runs each file through its command. An exception from one file is reported against
// that file's name and marks the run failed, and the loop goes on with the next file.
int Run(const std::vector<std::string>& arguments) {
  Settings settings;
  try {
    // The first argument is argv[0], the command's own name, so only the rest reach the parser.
    settings = ParseCommandLine(std::vector<std::string>(arguments.begin() + 1, arguments.end()));
  } catch (const UsageError& error) {
    std::fprintf(stderr, "%s: %s\n%s", CommandName, error.what(), ShortUsage);
    return ExitUsage;
  }
  if (settings.command == Command::Help) {
    std::fputs(Help, stdout);
    // Help counts as done only if it reached standard output: a failed flush, from a closed pipe
    // or a full disk, gives exit 1.
    return std::fflush(stdout) == 0 ? ExitSuccess : ExitFailure;
  }
  if (settings.command == Command::Version) {
    std::printf("adpcm-block %s\nlibadpcm-block %s\n", ADPCM_BLOCK_TOOLS_VERSION,
                adpcm_block_version_string());
    return std::fflush(stdout) == 0 ? ExitSuccess : ExitFailure;
  }
  // Checked once before any file is opened, so a -d that names no directory stops the whole run
  // with exit 1, not 2, instead of failing each file in turn.
  if (settings.directory && !IsDirectory(*settings.directory)) {
    std::fprintf(stderr, "%s: %s: not a directory\n", CommandName, settings.directory->c_str());
    return ExitFailure;
  }
  // compare reads two files but makes one result, so the Reporter is told of one file; the other
  // commands count every input.
  const std::size_t files = settings.command == Command::Compare ? 1 : settings.files.size();
  Reporter reporter(settings.quiet, settings.verbose, StandardErrorIsTerminal(), files);
  bool failed = false;
  // Compare's errors print after the command's name, not through reporter.Error with a file name,
  // and FileDone is not called for it.
  if (settings.command == Command::Compare) {
    try {
      CompareFiles(settings, reporter);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s: %s\n", CommandName, error.what());
      failed = true;
    }
  } else {
    for (const std::string& file : settings.files) {
      try {
        switch (settings.command) {
          case Command::Encode:
            EncodeFile(settings, file, reporter);
            break;
          case Command::Decode:
            DecodeFile(settings, file, reporter);
            break;
          // Any command reaching this switch that is not Encode or Decode is treated as Info.
          default:
            InfoFile(settings, file, reporter);
            break;
        }
      } catch (const std::exception& error) {
        reporter.Error(file, error.what());
        failed = true;
      }
      // Called whether the file succeeded or failed, so the Reporter's count of done files
      // advances for every input.
      reporter.FileDone();
    }
  }
  // Text written to standard output must have arrived: a full disk or a closed pipe fails the run.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "%s: standard output: write error\n", CommandName);
    failed = true;
  }
  return failed ? ExitFailure : ExitSuccess;
}

}  // namespace

// Errors that Run does not catch itself end the process with exit 1 and their message after the
// command's name. These include failures in StartUp, the Reporter's construction and the directory
// check.
int main(int argc, char** argv) {
  try {
    return Run(StartUp(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", CommandName, error.what());
    return ExitFailure;
  }
}
