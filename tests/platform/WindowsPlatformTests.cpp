// The Windows side of the library's run-time layer in-process: temporary names, the streams'
// names, links and positional transfers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/TemporaryName.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

// The temporary file of an output is made beside it, after either separator or a drive.
TEST(WindowsTemporaryNames, StayInTheOutputsFolder) {
  EXPECT_EQ(TemporaryNameFor("C:song.ima", 0).substr(0, 8), "C:.song.");
  EXPECT_EQ(TemporaryNameFor("x\\song.ima", 0).substr(0, 8), "x\\.song.");
}

TEST(WindowsFileStream, ACreatedFileTakesItsNameOnlyWhenReleased) {
  TempDir dir;
  const std::string name = (dir / "out.ima").string();
  {
    TFileStream output(name, FileMode::Create);
    output.Write("abc", 3);
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  }
  // Never released: nothing is left, neither the name nor the temporary file.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
  {
    TFileStream output(name, FileMode::Create);
    output.Write("abc", 3);
    output.Release();
  }
  EXPECT_EQ(ReadFileBytes(name), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

// A folder that takes the name while the file is written makes the release a failure to create
// the file, not a write error; the folder stays, and the temporary file goes.
TEST(WindowsFileStream, ANameTakenMeanwhileIsACreateFailureAndLeavesNothingElse) {
  TempDir dir;
  const std::string name = (dir / "out.ima").string();
  {
    TFileStream output(name, FileMode::Create);
    output.Write("abc", 3);
    fs::create_directories(dir / "out.ima" / "inside");
    try {
      output.Release();
      ADD_FAILURE() << "released over a folder";
    } catch (const EFCreateError& failure) {
      EXPECT_EQ(failure.Message(), "Cannot create file " + name);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(fs::is_directory(dir / "out.ima" / "inside"));
}

// The file being read cannot become an output under any of its names, and SameFile knows a hard
// link for the same file; a folder is neither read nor created.
TEST(WindowsFileStream, TheFileBeingReadIsRefusedAsOutputUnderEveryName) {
  TempDir dir;
  WriteFileText(dir / "in.wav", "input");
  fs::create_hard_link(dir / "in.wav", dir / "hard.ima");
  EXPECT_TRUE(SameFile((dir / "in.wav").string().c_str(), (dir / "hard.ima").string().c_str()));
  WriteFileText(dir / "other.wav", "input");
  EXPECT_FALSE(SameFile((dir / "in.wav").string().c_str(), (dir / "other.wav").string().c_str()));
  TFileStream input((dir / "in.wav").string(), FileMode::OpenRead);
  for (const char* name : {"in.wav", "IN.WAV", "hard.ima"}) {
    EXPECT_THROW(TFileStream((dir / name).string(), FileMode::Create), EFCreateError) << name;
  }
  fs::create_directory(dir / "folder");
  EXPECT_THROW(TFileStream((dir / "folder").string(), FileMode::OpenRead), EFOpenError);
  EXPECT_THROW(TFileStream((dir / "folder").string(), FileMode::Create), EFCreateError);
  EXPECT_THROW(TFileStream((dir / "missing").string(), FileMode::OpenRead), EFOpenError);
  // A read-only file is not this user's to replace.
  WriteFileText(dir / "locked.ima", "keep");
  SetFileAttributesW((dir / "locked.ima").wstring().c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_THROW(TFileStream((dir / "locked.ima").string(), FileMode::Create), EFCreateError);
  SetFileAttributesW((dir / "locked.ima").wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Several threads write and read their own ranges of one file at once through the positional
// calls, which never move a shared file pointer.
TEST(WindowsFileStream, PositionalTransfersFromSeveralThreads) {
  TempDir dir;
  const std::string name = (dir / "out.ima").string();
  constexpr std::uint32_t Piece = 100000;
  constexpr int Threads = 4;
  constexpr int PiecesEach = 8;
  {
    TFileStream output(name, FileMode::Create);
    std::vector<std::thread> writers;
    for (int t = 0; t < Threads; ++t) {
      writers.emplace_back([&output, t] {
        for (int p = t; p < Threads * PiecesEach; p += Threads) {
          const std::vector<std::uint8_t> bytes(Piece, static_cast<std::uint8_t>(p));
          output.WriteAt(std::uint64_t{Piece} * static_cast<std::uint64_t>(p), bytes.data(), Piece);
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(output.Size(), std::uint64_t{Piece} * Threads * PiecesEach);
    output.Release();
  }
  TFileStream input(name, FileMode::OpenRead);
  std::vector<int> wrong(Threads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < Threads; ++t) {
    readers.emplace_back([&input, &wrong, t] {
      std::vector<std::uint8_t> bytes(Piece);
      for (int p = Threads * PiecesEach - 1 - t; p >= 0; p -= Threads) {
        const std::uint32_t got =
            input.ReadAt(std::uint64_t{Piece} * static_cast<std::uint64_t>(p), bytes.data(), Piece);
        if (got != Piece || std::any_of(bytes.begin(), bytes.end(), [p](std::uint8_t b) {
              return b != static_cast<std::uint8_t>(p);
            })) {
          ++wrong[static_cast<std::size_t>(t)];
        }
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int>(Threads, 0));
  // Past the end: fewer bytes, then none.
  std::uint8_t tail[16];
  EXPECT_EQ(input.ReadAt(std::uint64_t{Piece} * Threads * PiecesEach - 5, tail, sizeof tail), 5u);
  EXPECT_EQ(input.ReadAt(std::uint64_t{1} << 33, tail, sizeof tail), 0u);
}

}  // namespace

}  // namespace adpcm
