// Tests that run program code in-process, or predict what the programs print, need the texts as
// the programs have them: unpacked from the packed table at start-up. Linking this file registers
// a GoogleTest environment that does exactly that once, before the first test, and releases them
// after the last.
#include <gtest/gtest.h>

#include "texts/TextTable.h"

namespace adpcm {

namespace {

class TextsEnvironment : public testing::Environment {
 public:
  void SetUp() override { LoadTextTable(); }
  void TearDown() override { ReleaseTextBlock(); }
};

[[maybe_unused]] testing::Environment* const registered =
    testing::AddGlobalTestEnvironment(new TextsEnvironment);

}  // namespace

}  // namespace adpcm
