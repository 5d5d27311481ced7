#include "tools/text_packer/TextBlockLayout.h"

#include "common/ByteOrder.h"

namespace adpcm {

namespace packer {

namespace {

struct SourceText {
  int index;
  std::string_view text;
};

// A text may hold no NUL of its own: the NUL is what ends it in TextBlock.
#define CONSOLE_TEXT(index, name, text) SourceText{index, std::string_view(text, sizeof(text) - 1)},
constexpr SourceText SourceTexts[] = {
#include "texts/ConsoleTexts.inc"
};
#undef CONSOLE_TEXT

// The order of the texts is checked where TextIndex is made from the same source (TextTable.h).
constexpr bool NoTextHoldsANul() {
  for (const SourceText& source : SourceTexts) {
    if (source.text.find('\0') != std::string_view::npos) return false;
  }
  return true;
}
static_assert(std::size(SourceTexts) == TextCount && NoTextHoldsANul(),
              "no text of ConsoleTexts.inc may hold a NUL");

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
    StoreU32LE(&block[TextOffsetsStart + 4 * i], static_cast<std::uint32_t>(block.size()));
    block.insert(block.end(), texts[i].begin(), texts[i].end());
    block.push_back(0);
  }
  return block;
}

}  // namespace packer

}  // namespace adpcm
