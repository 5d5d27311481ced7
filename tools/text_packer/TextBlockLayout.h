// The stored layout of the console texts: TextBlock as the programs unpack it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "texts/TextTable.h"

namespace adpcm {

namespace packer {

// The 19 texts by TextTable index, from their one source, texts/ConsoleTexts.inc.
const std::array<std::string_view, TextCount>& ConsoleTexts();

// TextBlock for texts: a leading word of 0 (no program reads it), the 19 little-endian offsets,
// then the texts in index order, each ended by a NUL byte.
std::vector<std::uint8_t> LayOutTextBlock(std::span<const std::string_view, TextCount> texts);

}  // namespace packer

}  // namespace adpcm
