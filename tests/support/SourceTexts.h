// The 19 texts as written in their one source, for tests that predict what the programs print.
// Tests take the wording from here and the index names from TextTable.h, both generated from
// texts/ConsoleTexts.inc, so no test keeps a copy of its own.
#pragma once

#include <array>
#include <cstddef>

#include "texts/TextTable.h"

namespace adpcm {

#define CONSOLE_TEXT(index, name, text) text,
inline constexpr std::array<const char*, TextCount> SourceTexts = {
#include "texts/ConsoleTexts.inc"
};
#undef CONSOLE_TEXT

inline const char* SourceText(TextIndex index) {
  return SourceTexts[static_cast<std::size_t>(index)];
}

}  // namespace adpcm
