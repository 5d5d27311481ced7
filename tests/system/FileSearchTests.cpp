// The wildcard rule and the file search: what is delivered, in which order, with which path.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "system/FileSearch.h"
#include "platform/FileStream.h"
#include "platform/TemporaryName.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

TEST(MatchesWildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*", "a.wav", true},
      {"*", ".hidden", true},
      {"*.wav", "a.wav", true},
      {"*.wav", "A.WAV", true},          // letter case does not count
      {"*.WAV", "a.wav", true},
      {"*.wav", "a.wave", false},
      {"*.wav", "wav", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"*b*", "abc", true},
      {"*b*", "ac", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"song.wav", "SONG.wav", true},
      {"song.wav", "song.wav2", false},
      {"*.*", "noext", true},            // star-dot-star also means names without a dot
      {"*.*", "a.b", true},
      {"x.*", "x", true},
      {"x.*", "y", false},
      {"*.?", "a.", false},
      {"", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

std::vector<std::string> Search(const std::string& pattern, std::vector<std::string>* paths = nullptr) {
  std::vector<std::string> names;
  FileSearch search;
  if (search.FindFirst(pattern)) {
    do {
      names.push_back(search.Current().name);
      if (paths != nullptr) paths->push_back(search.Current().path);
    } while (search.FindNext());
  }
  return names;
}

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.wav", "a.wav", ".hidden.wav", "C.WAV", "notes.txt", "readonly.wav"}) {
      WriteFileText(dir_ / name, "x");
    }
    fs::permissions(dir_ / "readonly.wav", fs::perms::owner_read);
    fs::create_directory(dir_ / "folder.wav");
    fs::create_symlink(dir_ / "a.wav", dir_ / "link.wav");
    fs::create_symlink(dir_ / "folder.wav", dir_ / "dirlink.wav");
    fs::create_symlink(dir_ / "missing", dir_ / "dangling.wav");
  }
  TempDir dir_;
};

TEST_F(FileSearchTest, DeliversRegularFilesAndLinksToThemSortedByName) {
  std::vector<std::string> paths;
  const auto names = Search((dir_.Path() / "*.wav").string(), &paths);
  const std::vector<std::string> expected = {".hidden.wav", "C.WAV", "a.wav", "b.wav", "link.wav",
                                             "readonly.wav"};
  EXPECT_EQ(names, expected);
  ASSERT_EQ(paths.size(), expected.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i], dir_.Path().string() + "/" + expected[i]);
  }
}

TEST_F(FileSearchTest, PlainNameMatchesInAnyLetterCase) {
  EXPECT_EQ(Search((dir_.Path() / "c.wav").string()), std::vector<std::string>{"C.WAV"});
}

TEST_F(FileSearchTest, NothingForDirectoriesMissingFilesAndMissingDirectories) {
  EXPECT_TRUE(Search(dir_.Path().string()).empty());
  EXPECT_TRUE(Search((dir_.Path() / "folder.wav").string()).empty());
  EXPECT_TRUE(Search((dir_.Path() / "nothing.wav").string()).empty());
  EXPECT_TRUE(Search((dir_.Path() / "no-such-dir" / "*").string()).empty());
  EXPECT_TRUE(Search((dir_.Path() / "").string()).empty());
}

TEST_F(FileSearchTest, WithoutDirectoryPartSearchesTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.Path());
  std::vector<std::string> paths;
  const auto names = Search("*.txt", &paths);
  fs::current_path(previous);
  EXPECT_EQ(names, std::vector<std::string>{"notes.txt"});
  EXPECT_EQ(paths, std::vector<std::string>{"notes.txt"});
}

// "*" never matches the hidden temporary output of another run in the same directory: such a
// file is not a user's, and it vanishes when that run renames it ("Cannot open file" mid-run).
TEST(FileSearchOwnFiles, TemporaryOutputsAreNeverMatchedHiddenNamesCloseToThemAre) {
  TempDir dir;
  std::vector<std::string> temporary;
  for (const std::string& output : {std::string("song.ima"), std::string("take.dec.wav"),
                                   std::string(251, 'a') + ".ims"}) {
    const fs::path made = TemporaryNameFor((dir / output).string(), 0);
    ASSERT_EQ(made.parent_path(), dir.Path());
    WriteFileText(made, "x");
    temporary.push_back(made.filename().string());
  }
  // Each of these is hidden and ends in ".tmp", so every pattern below matches it.
  std::vector<std::string> close = {
      ".song.ima.ABCDEFGH.tmp",                         // capitals are never made
      ".song.ima.abcdefg.tmp",                          // 7 characters
      ".song.ima.abcdefghi.tmp",                        // 9 characters
      ".song.ima.abcd-fgh.tmp",                         // a character outside the set
      ".song.ima_abcdefgh.tmp",                         // no dot before the suffix
      ".song.ima.abcdefgh.TMP",
      "." + std::string(201, 'a') + ".abcdefgh.tmp",    // a longer name part than is ever kept
      ".notes.tmp",
  };
  for (const std::string& name : close) WriteFileText(dir / name, "x");
  std::sort(close.begin(), close.end());
  for (const char* pattern : {"*", "*.*", ".*", "*.tmp", "*.TMP"}) {
    EXPECT_EQ(Search((dir.Path() / pattern).string()), close) << pattern;
  }
  // Named on its own, a temporary file is not matched either.
  for (const std::string& name : temporary) {
    EXPECT_TRUE(Search((dir.Path() / name).string()).empty()) << name;
  }
}

TEST(FileSearchOwnFiles, AnOutputThatIsBeingWrittenIsNotMatched) {
  TempDir dir;
  WriteFileText(dir / "a.wav", "x");
  TFileStream output((dir / "a.ima").string(), FileMode::Create);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++entries;
  ASSERT_EQ(entries, 2u) << "the temporary file of a.ima is beside a.wav";
  EXPECT_EQ(Search((dir.Path() / "*").string()), std::vector<std::string>{"a.wav"});
  EXPECT_EQ(Search((dir.Path() / ".*").string()), std::vector<std::string>{});
}

}  // namespace

}  // namespace adpcm
