// The four commands, one file at a time: each returns normally when the file is done and throws
// (FileError, WaveError, std::runtime_error) with the message to print after the file's name
// when it is not; an output is then removed, never left partial.
#pragma once

#include <string>

#include "cli/CommandLine.h"
#include "cli/Reporter.h"

namespace adpcm::cli {

void EncodeFile(const Settings& settings, const std::string& input, Reporter& reporter);
void DecodeFile(const Settings& settings, const std::string& input, Reporter& reporter);
void InfoFile(const Settings& settings, const std::string& input, Reporter& reporter);
// files[0] the original WAVE file, files[1] its coded form (a block file or a WAVE file).
void CompareFiles(const Settings& settings, Reporter& reporter);

}  // namespace adpcm::cli
