// The main sequence that all three programs share: banner, usage, the wildcard loop with one
// padded line per match, and the hand-over of each match to the program's FileHandler.
#pragma once

#include "texts/TextTable.h"
#include "adpcm_block.h"
#include "system/FileSearch.h"

namespace adpcm {

// Called once per match, after the frame has written and flushed the start of the per-file
// line. It ends the line with exactly one result text and closes every file it opened; a file
// that cannot be opened or created raises, and the failure ends the program.
// found.name is the bare name to print and to derive the output name from; found.path is
// where the matched file lies, for opening it. settings are the run's, the same for every file.
using FileHandler = void (*)(const FoundFile& found, const adpcm_block_options& settings);

struct FrameConfig {
  TextIndex bannerEntry;
  TextIndex usageEntry;
  TextIndex prefixEntry;
  FileHandler handler;
};

// Width of the field that holds the found name and the spaces after it.
inline constexpr int NameFieldWidth = 50;

// Runs the whole main sequence, handing settings to every call of config.handler, and never
// returns: the program ends by EndProgram (exit code 0) or by a failure that unwinds to the top
// of the program.
[[noreturn]] void RunConsoleFrame(const FrameConfig& config,
                                 const adpcm_block_options& settings);

// Prints the formatted text as a line and ends the program with exit code 0.
[[noreturn]] void FatalMessage(const char* format);

}  // namespace adpcm
