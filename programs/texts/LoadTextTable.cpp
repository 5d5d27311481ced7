#include "texts/LoadTextTable.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "unpacker/ByteOrder.h"
#include "unpacker/PackedStreamFormat.h"
#include "texts/TextTable.h"
#include "unpacker/MemoryStream.h"
#include "unpacker/UnpackText.h"
#include "system/ProgramEnd.h"

namespace adpcm {

namespace {

// The write callback is a plain function, so the block it fills is file-scope state of this one
// start-up step.
std::uint8_t* blockStart;
std::uint32_t blockSize;
// Wide enough that no stream, however long its output, can wrap it back to the expected size.
std::uint64_t writtenTotal;

// Counts every byte but stores only what fits in the block.
std::int32_t StoreOutput(const std::uint8_t* buffer, std::uint32_t count) {
  if (writtenTotal < blockSize) {
    const auto room = static_cast<std::uint32_t>(blockSize - writtenTotal);
    std::memcpy(blockStart + writtenTotal, buffer, std::min(count, room));
  }
  writtenTotal += count;
  return 0;
}

// Every offset must fall inside the block and the block must end in a NUL, so that each text
// ends inside it. Not needed for a table the build made, but a damaged one must not make the
// programs read outside TextBlock.
bool TextsLieInside(const std::uint8_t* block, std::uint32_t size) {
  if (size < TextBlockHeaderSize || block[size - 1] != 0) return false;
  for (std::size_t i = 0; i < TextCount; ++i) {
    if (LoadU32LE(block + TextOffsetsStart + 4 * i) >= size) return false;
  }
  return true;
}

}  // namespace

void LoadTextTable(const std::uint8_t* packedTable) {
  const std::uint32_t packedSize = LoadU32LE(packedTable + PackedSizeOffset);
  const std::uint32_t unpackedSize = LoadU32LE(packedTable + UnpackedSizeOffset);
  auto block = std::make_unique<std::uint8_t[]>(unpackedSize);

  SetMemorySource({packedTable + PackedTableHeaderSize, packedSize});
  blockStart = block.get();
  blockSize = unpackedSize;
  writtenTotal = 0;
  const std::uint16_t result = UnpackText(ReadMemorySource, StoreOutput);
  blockStart = nullptr;
  if (result != UnpackOk || writtenTotal != unpackedSize ||
      !TextsLieInside(block.get(), unpackedSize)) {
    EndProgram(0);
  }
  InstallTextBlock(std::move(block));
}

}  // namespace adpcm
