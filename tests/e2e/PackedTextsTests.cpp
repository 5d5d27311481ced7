// The programs carry their texts only in packed form: no built program holds the bytes of a
// banner, a usage text or a longer result text.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/SourceTexts.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace {

const auto& Texts = SourceTexts;

// Texts long enough that finding their bytes by chance is out of the question: the banners,
// the usage texts and the longer result texts.
std::vector<std::string> LongTexts() {
  std::vector<std::string> texts;
  for (const char* text : Texts) {
    if (std::strlen(text) >= 16) texts.emplace_back(text);
  }
  return texts;
}

bool Contains(const std::vector<std::uint8_t>& haystack, const std::string& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(PackedTexts, NoProgramHoldsAPlainText) {
  const auto texts = LongTexts();
  ASSERT_GE(texts.size(), 6u) << "banners and usage texts are all long";
  for (const char* program : {ENCODE_MONO_PATH, ENCODE_STEREO_PATH, DECODE_MONO_PATH}) {
    const auto bytes = ReadFileBytes(program);
    for (const std::string& text : texts) {
      EXPECT_FALSE(Contains(bytes, text)) << program << " holds \"" << text << "\"";
    }
  }
}

TEST(PackedTexts, TheSearchFindsThePlainTextsWhereTheyAre) {
  // The packer holds the texts in plain form: the same search must find every one of them there.
  const auto bytes = ReadFileBytes(TEXT_PACKER_PATH);
  for (const std::string& text : LongTexts()) {
    EXPECT_TRUE(Contains(bytes, text)) << "\"" << text << "\"";
  }
}

}  // namespace

}  // namespace adpcm
