// Start-up: unpacking the packed text table into TextBlock and TextTable.
#pragma once

#include <cstdint>

namespace adpcm {

// Unpacks packedTable (a header of packed and unpacked size, then the stream) into a TextBlock
// of the unpacked size and installs it, which points every TextTable entry at its text.
//
// A damaged table ends the program silently with exit code 0 through EndProgram: when
// UnpackText does not return 0, when the stream unpacks to fewer or more bytes than the unpacked
// size, or when the block could not hold its own offsets and texts. The block stays owned here
// until it is installed, so on that end unwinding releases it and TextBlock is left empty for
// the end steps.
void LoadTextTable(const std::uint8_t* packedTable);

}  // namespace adpcm
