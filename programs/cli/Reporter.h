// Everything the command says on standard error: per-file errors and warnings, the verbose lines,
// and the progress line. The progress line is drawn only on a terminal, and only once a run has
// taken longer than ProgressDelay, so short runs and redirected runs stay silent; a message
// clears it first, and it is drawn again at the next tick.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace adpcm::cli {

inline constexpr std::chrono::milliseconds ProgressDelay{1000};
inline constexpr std::chrono::milliseconds ProgressInterval{250};

class Reporter {
 public:
  // terminal: standard error is a terminal; files: the files of the run.
  Reporter(bool quiet, bool verbose, bool terminal, std::size_t files);
  ~Reporter();
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // "adpcm-block: NAME: text"; errors are printed even when quiet.
  void Error(const std::string& name, const std::string& text);
  void Warning(const std::string& name, const std::string& text);
  void Verbose(const std::string& text);

  // Audio coded so far in the file under way, then the file's end.
  void Tick(double audioSeconds);
  void FileDone();

 private:
  void Print(const std::string& line);
  void Draw();
  void Clear();

  bool quiet_;
  bool verbose_;
  bool terminal_;
  std::size_t files_;
  std::size_t filesDone_ = 0;
  double audioDone_ = 0;  // of the files done
  double audioFile_ = 0;  // of the file under way
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_;
  std::size_t drawnWidth_ = 0;
};

// How the command names itself in messages.
inline constexpr const char* CommandName = "adpcm-block";

}  // namespace adpcm::cli
