// Builds TextBlock at start-up from the plain texts, in the stored layout: a leading word,
// 18 offsets, then the NUL-ended texts.
#include <cstring>
#include <memory>

#include "common/ByteOrder.h"
#include "common/TextTable.h"

namespace {

#define CONSOLE_TEXT(index, name, text) text,
constexpr const char* PlainTexts[TextCount] = {
#include "tools/ConsoleTexts.inc"
};
#undef CONSOLE_TEXT

}  // namespace

void LoadTextTable() {
  std::size_t size = TextBlockHeaderSize;
  for (const char* text : PlainTexts) size += std::strlen(text) + 1;
  auto block = std::make_unique<std::uint8_t[]>(size);
  std::size_t offset = TextBlockHeaderSize;
  for (std::size_t i = 0; i < TextCount; ++i) {
    StoreU32LE(&block[TextOffsetsStart + 4 * i], static_cast<std::uint32_t>(offset));
    const std::size_t length = std::strlen(PlainTexts[i]) + 1;
    std::memcpy(&block[offset], PlainTexts[i], length);
    offset += length;
  }
  InstallTextBlock(std::move(block));
}
