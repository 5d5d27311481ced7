// The command line of adpcm-block: a command, then options and files in any order, in the
// conventions of gzip, flac and zstd: short options may be bundled (-fq), a short option's value
// may follow it directly (-j2) or as the next argument, a long one's after '=' or as the next
// argument; "--" ends the options; "-" alone is a file (standard input or output).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace adpcm::cli {

enum class Command { Encode, Decode, Info, Compare, Help, Version };

// Everything the command line sets; each field has its one home here and is passed down.
struct Settings {
  Command command = Command::Help;
  std::vector<std::string> files;
  int quality = 0;                       // the level, ADPCM_BLOCK_QUALITY_DEFAULT unless given
  unsigned workers = 0;                  // -j; 0: one per processor
  std::optional<std::string> output;     // -o
  std::optional<std::string> directory;  // -d
  std::optional<int> channels;           // -c
  unsigned rate = 0;                     // --rate; DefaultRate unless given
  bool replace = false;                  // -f
  bool quiet = false;                    // -q
  bool verbose = false;                  // -v
  bool json = false;                     // --json
};

// The rate written into decoded WAVE files and assumed for durations: the block format carries
// none, and its players take 44100 Hz.
inline constexpr unsigned DefaultRate = 44100;
// The most -j may ask for.
inline constexpr unsigned MostWorkers = 64;

// A command line that cannot be run, with the reason to print before the short usage.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// arguments without the program's name. UsageError for an unknown command or option, a missing
// or wrong value, or files that do not fit the command.
Settings ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace adpcm::cli
