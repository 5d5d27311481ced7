/*
 * Owns the texts' storage: InstallTextBlock takes the unpacked block and points each TextTable
 * entry at its offset, and ReleaseTextBlock clears those pointers before freeing the block.
 */
#include "texts/TextTable.h"

#include "unpacker/ByteOrder.h"

namespace adpcm {

std::unique_ptr<std::uint8_t[]> TextBlock;
std::array<const char*, TextCount> TextTable{};

void InstallTextBlock(std::unique_ptr<std::uint8_t[]> block) {
  TextBlock = std::move(block);
  for (std::size_t i = 0; i < TextCount; ++i) {
    // Offsets are read unchecked here; LoadTextTable checks them before installing.
    const std::uint32_t offset = LoadU32LE(&TextBlock[TextOffsetsStart + 4 * i]);
    TextTable[i] = reinterpret_cast<const char*>(TextBlock.get() + offset);
  }
}

void ReleaseTextBlock() {
  TextTable.fill(nullptr);
  TextBlock.reset();
}

}  // namespace adpcm
