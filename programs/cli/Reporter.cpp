/*
 * Writes messages and a carriage-return progress line to standard error. drawnWidth_ holds the
 * width of the line now on screen, so a message can erase it first and a shorter redraw can blank
 * the tail of a longer one. Tick records the file under way and redraws at most once per
 * ProgressInterval, and only after ProgressDelay from construction. FileDone adds that file to the
 * totals.
 */
#include "cli/Reporter.h"

#include <cstdio>
#include <cstring>

namespace adpcm::cli {

namespace {

std::string Duration(double seconds) {
  const auto whole = static_cast<long long>(seconds);
  char text[64];
  // 125.7 seconds truncates to 125 and shows as 2:05.
  std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  return text;
}

}  // namespace

Reporter::Reporter(bool quiet, bool verbose, bool terminal, std::size_t files)
    : quiet_(quiet),
      verbose_(verbose),
      terminal_(terminal && !quiet),
      files_(files),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

Reporter::~Reporter() {
  // The last figures stay on the screen, ended as a line.
  if (drawnWidth_ != 0) {
    // Drawn once more so the final totals are current; drawnWidth_ is nonzero only while a
    // progress line is on screen.
    Draw();
    std::fputs("\n", stderr);
  }
}

void Reporter::Print(const std::string& line) {
  Clear();
  std::fprintf(stderr, "%s: %s\n", CommandName, line.c_str());
  std::fflush(stderr);
}

void Reporter::Error(const std::string& name, const std::string& text) {
  Print(name + ": " + text);
}

void Reporter::Warning(const std::string& name, const std::string& text) {
  if (!quiet_) Print(name + ": warning: " + text);
}

void Reporter::Verbose(const std::string& text) {
  if (verbose_) Print(text);
}

void Reporter::Tick(double audioSeconds) {
  audioFile_ = audioSeconds;
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - start_ < ProgressDelay || now - lastDraw_ < ProgressInterval) return;
  Draw();
}

void Reporter::FileDone() {
  ++filesDone_;
  audioDone_ += audioFile_;
  audioFile_ = 0;
  Tick(0);
}

void Reporter::Draw() {
  const auto now = std::chrono::steady_clock::now();
  lastDraw_ = now;
  const double elapsed = std::chrono::duration<double>(now - start_).count();
  const double audio = audioDone_ + audioFile_;
  char line[160];
  std::snprintf(line, sizeof line, "%zu/%zu files, %s of audio, %.1fx real time", filesDone_,
                files_, Duration(audio).c_str(), elapsed > 0 ? audio / elapsed : 0.0);
  const std::size_t width = std::strlen(line);
  // Spaces cover what is left of a longer line drawn before.
  const int cover = static_cast<int>(drawnWidth_ > width ? drawnWidth_ - width : 0);
  drawnWidth_ = width;
  // %*s with an empty string prints cover spaces: a 40-character line after a 43-character one is
  // followed by 3.
  std::fprintf(stderr, "\r%s%*s", line, cover, "");
  std::fflush(stderr);
}

void Reporter::Clear() {
  if (drawnWidth_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnWidth_), "");
  drawnWidth_ = 0;
}

}  // namespace adpcm::cli
