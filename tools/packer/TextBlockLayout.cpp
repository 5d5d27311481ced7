/*
 * Builds the stored text block from ConsoleTexts.inc, which is expanded through CONSOLE_TEXT into
 * a constexpr table whose count, order and lack of inner NULs are checked at compile time.
 * ConsoleTexts builds views of those texts in index order on its first call. LayOutTextBlock
 * writes a leading zero word and one little-endian offset per text, then appends each text with
 * its closing NUL.
 */
#include "tools/packer/TextBlockLayout.h"

#include "common/ByteOrder.h"

namespace packer {

namespace {

struct SourceText {
  int index;
  std::string_view text;
};

// A text may hold no NUL of its own: the NUL is what ends it in TextBlock.
#define CONSOLE_TEXT(index, name, text) SourceText{index, std::string_view(text, sizeof(text) - 1)},
// sizeof counts the literal's own closing NUL, so one is taken off to get the text alone.
constexpr SourceText SourceTexts[] = {
#include "tools/ConsoleTexts.inc"
};
#undef CONSOLE_TEXT

constexpr bool InIndexOrder() {
  for (std::size_t i = 0; i < std::size(SourceTexts); ++i) {
    if (SourceTexts[i].index != static_cast<int>(i)) return false;
    if (SourceTexts[i].text.find('\0') != std::string_view::npos) return false;
  }
  return true;
}
static_assert(std::size(SourceTexts) == TextCount && InIndexOrder(),
              "ConsoleTexts.inc must list texts 0 to 17 in order, none holding a NUL");

constexpr std::uint32_t LeadingWord = 0;

}  // namespace

const std::array<std::string_view, TextCount>& ConsoleTexts() {
  static const std::array<std::string_view, TextCount> texts = [] {
    std::array<std::string_view, TextCount> result;
    for (std::size_t i = 0; i < TextCount; ++i) result[i] = SourceTexts[i].text;
    return result;
  }();
  return texts;
}

std::vector<std::uint8_t> LayOutTextBlock(std::span<const std::string_view, TextCount> texts) {
  std::vector<std::uint8_t> block(TextBlockHeaderSize);
  StoreU32LE(&block[0], LeadingWord);
  for (std::size_t i = 0; i < TextCount; ++i) {
    // The block's size before appending is where this text starts, so the first offset equals
    // TextBlockHeaderSize.
    StoreU32LE(&block[TextOffsetsStart + 4 * i], static_cast<std::uint32_t>(block.size()));
    block.insert(block.end(), texts[i].begin(), texts[i].end());
    block.push_back(0);
  }
  return block;
}

}  // namespace packer
