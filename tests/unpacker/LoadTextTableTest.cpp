// LoadTextTable: a table whose stream unpacks to exactly the stated size is installed; any other
// outcome ends the program silently with exit code 0, and TextBlock is not left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UnpackerTestSupport.h"
#include "common/ByteOrder.h"
#include "texts/LoadTextTable.h"
#include "texts/TextTable.h"
#include "system/ProgramEnd.h"

namespace adpcm {

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string TextFor(std::size_t index) { return "text number " + std::to_string(index); }

// A leading word, 19 offsets, and the NUL-ended texts.
Bytes HandMadeTextBlock() {
  Bytes block(80, 0);
  for (std::size_t i = 0; i < 19; ++i) {
    StoreU32LE(&block[4 + 4 * i], static_cast<std::uint32_t>(block.size()));
    const std::string text = TextFor(i);
    block.insert(block.end(), text.begin(), text.end());
    block.push_back(0);
  }
  return block;
}

// The header states unpackedSize; the stream unpacks to `content`.
Bytes PackedTable(const Bytes& content, std::uint32_t unpackedSize) {
  const Bytes stream = TestStream().Block(CodeSet::Flat).Literals(content).EndBlock(true).Bytes();
  Bytes table(8 + stream.size());
  StoreU32LE(&table[0], static_cast<std::uint32_t>(stream.size()));
  StoreU32LE(&table[4], unpackedSize);
  std::copy(stream.begin(), stream.end(), table.begin() + 8);
  return table;
}

class LoadTextTableTest : public testing::Test {
 protected:
  void TearDown() override { ReleaseTextBlock(); }
};

TEST_F(LoadTextTableTest, InstallsTheUnpackedBlock) {
  const Bytes block = HandMadeTextBlock();
  LoadTextTable(PackedTable(block, static_cast<std::uint32_t>(block.size())).data());
  ASSERT_NE(TextBlock, nullptr);
  for (std::size_t i = 0; i < 19; ++i) EXPECT_EQ(std::string(TextTable[i]), TextFor(i)) << i;
}

int ExitCodeOfLoading(const Bytes& table) {
  try {
    LoadTextTable(table.data());
  } catch (const ProgramEnd& end) {
    return end.exitCode;
  }
  return -1;
}

TEST_F(LoadTextTableTest, EndsSilentlyWhenTheTableIsDamaged) {
  const Bytes block = HandMadeTextBlock();
  const auto size = static_cast<std::uint32_t>(block.size());
  Bytes shorter(block.begin(), block.end() - 1);
  Bytes longer = block;
  longer.push_back(0);
  Bytes cut = PackedTable(block, size);
  cut.resize(cut.size() - 3);
  StoreU32LE(&cut[0], static_cast<std::uint32_t>(cut.size() - 8));
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"OneByteFewer", PackedTable(shorter, size)},
      {"OneByteMore", PackedTable(longer, size)},
      {"StreamCutShort", cut},
      {"OffsetOutsideTheBlock", PackedTable(
                                    [&] {
                                      Bytes bad = block;
                                      StoreU32LE(&bad[4 + 4 * 17], size);
                                      return bad;
                                    }(),
                                    size)},
  };
  for (const auto& [name, table] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExitCodeOfLoading(table), 0);
    // The block was still owned by LoadTextTable and went with the unwinding.
    EXPECT_EQ(TextBlock, nullptr);
  }
}

}  // namespace

}  // namespace adpcm
