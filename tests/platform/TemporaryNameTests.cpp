// The temporary name of a created output: its shape, how a long name is cut, and the test that
// recognises it. The expected shapes are written out here by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/TemporaryName.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

// The temporary name made for output in dir, without its directory part.
// The names go in and out as UTF-8 (u8string): Windows would read a plain string in its ANSI
// code page.
std::string MadeFor(const TempDir& dir, const std::string& output, unsigned attempt = 0) {
  const std::u8string directory = dir.Path().u8string() + u8"/";
  const std::string made = TemporaryNameFor(
      std::string(directory.begin(), directory.end()) + output, attempt);
  const std::u8string name = fs::path(std::u8string(made.begin(), made.end())).filename().u8string();
  return std::string(name.begin(), name.end());
}

TEST(TemporaryName, IsHiddenBesideTheOutputWithASuffixOfSmallLettersAndDigits) {
  TempDir dir;
  const fs::path made = TemporaryNameFor((dir / "song.ima").string(), 0);
  EXPECT_EQ(made.parent_path(), dir.Path());
  EXPECT_TRUE(std::regex_match(made.filename().string(),
                               std::regex(R"(\.song\.ima\.[0-9a-z]{8}\.tmp)")))
      << made;
  // Without a directory part it stays in the current directory.
  EXPECT_TRUE(std::regex_match(TemporaryNameFor("x.dec.wav", 0),
                               std::regex(R"(\.x\.dec\.wav\.[0-9a-z]{8}\.tmp)")));
}

TEST(TemporaryName, EveryTryGivesANewName) {
  TempDir dir;
  std::set<std::string> names;
  for (unsigned attempt = 0; attempt < 64; ++attempt) {
    names.insert(TemporaryNameFor((dir / "a.ima").string(), attempt));
  }
  EXPECT_EQ(names.size(), 64u);
}

// The directory is on a file system with the usual 255-byte name limit, so up to 200 bytes of
// the output's name are kept, and the temporary name is at most 214 bytes.
TEST(TemporaryName, ALongNameIsCutToFitAndNeverInsideACharacter) {
  struct Case {
    const char* what;
    std::string output;
    std::size_t kept;  // bytes of the output's name in the temporary name
  };
  const std::string e = "\xC3\xA9";              // two bytes
  const std::string euro = "\xE2\x82\xAC";       // three bytes
  const std::string face = "\xF0\x9F\x98\x80";   // four bytes
  const Case cases[] = {
      {"short", "a.ima", 5},
      {"200 bytes", std::string(196, 'a') + ".ima", 200},
      {"201 bytes", std::string(197, 'a') + ".ima", 200},
      {"255 bytes", std::string(251, 'a') + ".ima", 200},
      {"two-byte character ending at the cut", std::string(198, 'a') + e + "b.ima", 200},
      {"two-byte character across the cut", std::string(199, 'a') + e + "b.ima", 199},
      {"three-byte character across the cut", std::string(198, 'a') + euro + "b.ima", 198},
      {"four-byte character across the cut", std::string(197, 'a') + face + "b.ima", 197},
      {"four-byte character ending at the cut", std::string(196, 'a') + face + "b.ima", 200},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string made = MadeFor(dir, c.output);
    EXPECT_EQ(made.size(), 1 + c.kept + 1 + 8 + 4);
    // Built by append: g++ 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
    EXPECT_EQ(made.substr(0, 1 + c.kept), std::string(".").append(c.output, 0, c.kept));
    EXPECT_EQ(made[1 + c.kept], '.');
    EXPECT_LE(made.size(), 255u);
  }
}

TEST(TemporaryName, RecognisesExactlyTheShapeThatIsMade) {
  struct Case {
    std::string name;
    bool temporary;
  };
  const Case cases[] = {
      {".song.ima.0a1b2c3d.tmp", true},
      {".take.dec.wav.zzzzzzzz.tmp", true},
      // Built by append: g++ 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
      {std::string(".").append(200, 'n') + ".abcdefgh.tmp", true},   // the longest name part kept
      {std::string(".").append(201, 'n') + ".abcdefgh.tmp", false},  // longer than is ever kept
      {"song.ima.0a1b2c3d.tmp", false},                         // not hidden
      {".song.ima.0A1B2C3D.tmp", false},                        // capitals are never made
      {".song.ima.0a1b2c3.tmp", false},                         // 7 characters
      {".song.ima.0a1b2c3d4.tmp", false},                       // 9 characters
      {".song.ima.0a1b-c3d.tmp", false},                        // a character outside the set
      {".song.ima_0a1b2c3d.tmp", false},                        // no dot before the suffix
      {".song.ima.0a1b2c3d.TMP", false},
      {".song.ima.0a1b2c3d.tmp2", false},
      {".song.ima.0a1b2c3d", false},
      {".0a1b2c3d.tmp", false},                                 // too short for the shape
      {".hidden.wav", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsTemporaryName(c.name), c.temporary) << c.name;
  }
  TempDir dir;
  for (const char* output : {"a.ima", "song.dec.wav", "no extension"}) {
    const std::string made = MadeFor(dir, output, 3);
    EXPECT_TRUE(IsTemporaryName(made)) << made;
  }
  EXPECT_TRUE(IsTemporaryName(MadeFor(dir, std::string(251, 'a') + ".ima")));
}

}  // namespace

}  // namespace adpcm
