// The Windows side of the programs' system layer in-process: console bytes through a pipe, the
// file search with the suite's matcher, and the extension change.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "adpcm_block.h"
#include "system/Console.h"
#include "system/Exceptions.h"
#include "system/FileSearch.h"
#include "system/Platform.h"
#include "platform/TemporaryName.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

class PipeConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreatePipe(&read_, &write_, nullptr, 0)); }
  void TearDown() override {
    ConsoleRedirect(StandardOutput(), false);
    if (read_ != nullptr) CloseHandle(read_);
    if (write_ != nullptr) CloseHandle(write_);
  }
  std::string Drain() {
    CloseHandle(write_);
    write_ = nullptr;
    std::string text;
    char chunk[256];
    DWORD n = 0;
    while (ReadFile(read_, chunk, sizeof chunk, &n, nullptr) && n > 0) text.append(chunk, n);
    return text;
  }
  NativeHandle Writer() const { return reinterpret_cast<NativeHandle>(write_); }
  HANDLE read_ = nullptr;
  HANDLE write_ = nullptr;
};

// The bytes reach the pipe as they are: one CR LF per line, and an LF inside a text stays alone.
TEST_F(PipeConsoleTest, LinesEndInOneCrLfAndNothingIsTranslated) {
  ConsoleRedirect(Writer(), false);
  ConsoleWrite("ab\nc");
  ConsoleWriteChar('x', 3);
  ConsoleLineEnd();
  ConsoleWrite("d");
  ConsoleLineEnd();
  ConsoleClose();
  EXPECT_EQ(Drain(), "ab\nc  x\r\nd\r\n");
}

TEST_F(PipeConsoleTest, LongTextArrivesWholeAndInOrder) {
  ConsoleRedirect(Writer(), false);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += std::to_string(i) + ",";
  std::string got;
  std::thread reader([&] {
    char chunk[512];
    DWORD n = 0;
    while (ReadFile(read_, chunk, sizeof chunk, &n, nullptr) && n > 0) got.append(chunk, n);
  });
  for (std::size_t i = 0; i < expected.size(); i += 7) ConsoleWrite(expected.substr(i, 7));
  ConsoleClose();
  CloseHandle(write_);
  write_ = nullptr;
  reader.join();
  EXPECT_EQ(got, expected);
}

TEST_F(PipeConsoleTest, ClosedPipeRaisesInOutErrorOnceAndDropsTheText) {
  CloseHandle(read_);
  read_ = nullptr;
  ConsoleRedirect(Writer(), true);
  ConsoleWrite("lost");
  EXPECT_THROW(ConsoleFlush(), EInOutError);
  EXPECT_NO_THROW(ConsoleClose());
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

// The system's matcher would take "a.wavx" for "*.wav" through its short name; the suite's takes
// long names only, ignores ASCII letter case, never delivers folders or the temporary files of
// outputs, and sorts by name.
TEST(WindowsFileSearch, MatchesLongNamesOnlyAndSkipsFoldersAndTemporaryFiles) {
  TempDir dir;
  for (const char* name : {"b.wav", "a.wav", "C.WAV", "a.wavx", "ab.wave", "notes.txt"}) {
    WriteFileText(dir / name, "x");
  }
  fs::create_directory(dir / "folder.wav");
  const std::string temporary = fs::path(TemporaryNameFor("d.wav", 0)).filename().string();
  ASSERT_NE(adpcm_block_is_temporary_name(temporary.c_str()), 0);
  WriteFileText(dir / temporary, "another run's output");
  std::vector<std::string> paths;
  const std::string folder = dir.Path().string() + "\\";
  EXPECT_EQ(Search(folder + "*.wav", &paths), (std::vector<std::string>{"C.WAV", "a.wav", "b.wav"}));
  EXPECT_EQ(paths, (std::vector<std::string>{folder + "C.WAV", folder + "a.wav", folder + "b.wav"}));
  EXPECT_EQ(Search(folder + "A.WAV?"), (std::vector<std::string>{"a.wavx"}));
  EXPECT_EQ(Search(folder + "*.*").size(), 6u);  // every file, the temporary one left out
  // A forward slash parts the folder too.
  EXPECT_EQ(Search(dir.Path().generic_string() + "/b.*"), (std::vector<std::string>{"b.wav"}));
  EXPECT_TRUE(Search(folder + "missing\\*.wav").empty());
}

TEST(WindowsFileNames, ExtensionChangeStopsAtEitherSeparatorAndADrive) {
  EXPECT_EQ(ChangeFileExt("takes.d\\song", ".ima"), "takes.d\\song.ima");
  EXPECT_EQ(ChangeFileExt("takes.d/song", ".ima"), "takes.d/song.ima");
  EXPECT_EQ(ChangeFileExt("takes\\song.wav", ".ima"), "takes\\song.ima");
  EXPECT_EQ(ChangeFileExt("C:song.wav", ".ima"), "C:song.ima");
}

}  // namespace

}  // namespace adpcm
