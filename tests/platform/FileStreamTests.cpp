// TFileStream: buffered reads and writes that behave as unbuffered ones, failures raised as
// the failure classes, and the refusal to create a file this process holds open.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::mt19937 random(seed);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(FileStream, OpenMissingFileRaisesOpenError) {
  TempDir dir;
  try {
    TFileStream stream((dir / "missing.wav").string(), FileMode::OpenRead);
    FAIL() << "opened a missing file";
  } catch (const EFOpenError& failure) {
    EXPECT_EQ(failure.Message(), "Cannot open file " + (dir / "missing.wav").string());
  }
}

TEST(FileStream, OpenDirectoryRaisesOpenError) {
  TempDir dir;
  EXPECT_THROW(TFileStream(dir.Path().string(), FileMode::OpenRead), EFOpenError);
}

TEST(FileStream, CreateInMissingDirectoryRaisesCreateError) {
  TempDir dir;
  EXPECT_THROW(TFileStream((dir / "no" / "x").string(), FileMode::Create), EFCreateError);
}

TEST(FileStream, ReadsDeliverZeroAtAndPastTheEnd) {
  TempDir dir;
  WriteFileBytes(dir / "f", {1, 2, 3, 4, 5});
  TFileStream stream((dir / "f").string(), FileMode::OpenRead);
  std::uint8_t buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 3), 3u);
  EXPECT_EQ(stream.Read(buffer, 8), 2u);
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 5);
  EXPECT_EQ(stream.Read(buffer, 8), 0u);
  EXPECT_EQ(stream.Seek(100, SeekOrigin::Begin), 100u);
  EXPECT_EQ(stream.Read(buffer, 8), 0u);
  EXPECT_EQ(stream.Size(), 5u);
  EXPECT_EQ(stream.Seek(-2, SeekOrigin::End), 3u);
  EXPECT_EQ(stream.Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], 4);
}

// Positional transfers: a read at an offset delivers what is there (fewer bytes at the end, none
// past it) and leaves the stream's position alone; writes from several threads at once, each to
// its own range and in any order, make the file those ranges describe once it is released.
TEST(FileStream, PositionalTransfersFromSeveralThreads) {
  TempDir dir;
  const std::vector<std::uint8_t> input = Pattern(300'000, 5);
  WriteFileBytes(dir / "in", input);
  TFileStream in((dir / "in").string(), FileMode::OpenRead);
  std::uint8_t head[4] = {};
  ASSERT_EQ(in.Read(head, 4), 4u);
  std::vector<std::uint8_t> part(1000);
  EXPECT_EQ(in.ReadAt(299'500, part.data(), 1000), 500u);
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 500, input.end() - 500));
  EXPECT_EQ(in.ReadAt(400'000, part.data(), 1000), 0u);
  EXPECT_EQ(in.Position(), 4u);
  EXPECT_EQ(in.Read(head, 1), 1u);
  EXPECT_EQ(head[0], input[4]);

  constexpr std::uint32_t Chunk = 7'000;
  constexpr std::uint32_t Chunks = 40;
  {
    TFileStream out((dir / "out").string(), FileMode::Create);
    std::vector<std::thread> writers;
    for (std::uint32_t t = 0; t < 4; ++t) {
      writers.emplace_back([&, t] {
        // Thread t writes chunks t, t + 4, ... from the last to the first.
        for (std::uint32_t c = Chunks - 4 + t; c < Chunks; c -= 4) {
          std::vector<std::uint8_t> bytes(Chunk);
          EXPECT_EQ(in.ReadAt(std::uint64_t{c} * Chunk, bytes.data(), Chunk), Chunk);
          out.WriteAt(std::uint64_t{c} * Chunk, bytes.data(), Chunk);
          if (c < 4) break;
        }
      });
    }
    for (std::thread& writer : writers) writer.join();
    out.Release();
  }
  EXPECT_EQ(ReadFileBytes(dir / "out"),
            std::vector<std::uint8_t>(input.begin(), input.begin() + Chunk * Chunks));
}

TEST(FileStream, CreateReplacesAnExistingFile) {
  TempDir dir;
  WriteFileBytes(dir / "f", Pattern(1000, 1));
  {
    TFileStream stream((dir / "f").string(), FileMode::Create);
    EXPECT_EQ(stream.Size(), 0u);
    stream.Write("ab", 2);
    stream.Release();
  }
  EXPECT_EQ(ReadFileBytes(dir / "f"), (std::vector<std::uint8_t>{'a', 'b'}));
}

// Random reads, writes and seeks on a created stream must see exactly what an in-memory model
// of an unbuffered file sees, and the file must end up equal to the model.
TEST(FileStream, BufferedOperationsMatchAnUnbufferedModel) {
  TempDir dir;
  std::mt19937 random(7);
  std::vector<std::uint8_t> model;
  std::uint64_t position = 0;
  TFileStream stream((dir / "f").string(), FileMode::Create);
  for (int step = 0; step < 2000; ++step) {
    const auto action = random() % 10;
    const std::size_t count = (random() % 4 == 0) ? random() % 150000 : random() % 300;
    if (action < 5) {
      const auto bytes = Pattern(count, static_cast<unsigned>(step));
      stream.Write(bytes.data(), static_cast<std::uint32_t>(count));
      if (model.size() < position + count) model.resize(position + count, 0);
      std::copy(bytes.begin(), bytes.end(), model.begin() + static_cast<std::ptrdiff_t>(position));
      position += count;
    } else if (action < 8) {
      std::vector<std::uint8_t> got(count + 1, 0xEE);
      const std::uint32_t delivered = stream.Read(got.data(), static_cast<std::uint32_t>(count));
      const std::size_t available = position < model.size() ? model.size() - position : 0;
      ASSERT_EQ(delivered, std::min(count, available)) << "step " << step;
      ASSERT_TRUE(std::equal(got.begin(), got.begin() + delivered,
                             model.begin() + static_cast<std::ptrdiff_t>(position)));
      position += delivered;
    } else {
      position = model.empty() ? 0 : random() % (model.size() + 100);
      ASSERT_EQ(stream.Seek(static_cast<std::int64_t>(position), SeekOrigin::Begin), position);
    }
    ASSERT_EQ(stream.Position(), position);
    ASSERT_EQ(stream.Size(), model.size()) << "step " << step;
  }
  stream.Release();
  EXPECT_EQ(ReadFileBytes(dir / "f"), model);
}

TEST(FileStream, CreatingAFileThisProcessHoldsOpenFailsAndKeepsIt) {
  TempDir dir;
  const auto original = Pattern(5000, 3);
  WriteFileBytes(dir / "in.wav", original);
  fs::create_hard_link(dir / "in.wav", dir / "hard.ima");
  fs::create_symlink(dir / "in.wav", dir / "soft.ima");
  {
    TFileStream input((dir / "in.wav").string(), FileMode::OpenRead);
    for (const char* name : {"in.wav", "hard.ima", "soft.ima"}) {
      try {
        TFileStream output((dir / name).string(), FileMode::Create);
        ADD_FAILURE() << "created " << name << " while it is open";
      } catch (const EFCreateError& failure) {
        EXPECT_EQ(failure.Message(), "Cannot create file " + (dir / name).string());
      }
    }
    // A name relative to another directory spelling reaches the same file too.
    EXPECT_THROW(TFileStream((dir / "." / "in.wav").string(), FileMode::Create), EFCreateError);
  }
  EXPECT_EQ(ReadFileBytes(dir / "in.wav"), original);
  // Once the input is released, the name can be created again.
  TFileStream again((dir / "hard.ima").string(), FileMode::Create);
  again.Release();
}

// A name longer than the file system allows is refused when the file is created, before a byte is
// written beside it, not at the rename after the whole file ("Stream write error: ...").
TEST(FileStream, ANameThatCannotBeLookedUpIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  WriteFileText(dir / "plain.txt", "keep me");
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"256 bytes", std::string(252, 'a') + ".ima"},
      {"259 bytes", std::string(251, 'a') + ".dec.wav"},
      {"under a file", "plain.txt/x.ima"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = (dir / c.name).string();
    try {
      TFileStream output(name, FileMode::Create);
      ADD_FAILURE() << "created " << c.name;
    } catch (const EFCreateError& failure) {
      EXPECT_EQ(failure.Message(), "Cannot create file " + name);
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"plain.txt"});
  // The longest name the file system takes is created, its temporary name cut to fit.
  const std::string longest = (dir / (std::string(251, 'a') + ".ima")).string();
  TFileStream output(longest, FileMode::Create);
  output.Write("abc", 3);
  output.Release();
  EXPECT_EQ(ReadFileBytes(longest), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

// A name that cannot be given to the finished file (here a directory that took it meanwhile) is a
// failure to create the file, not a write error: every byte was written, the name is what failed.
TEST(FileStream, ANameTakenMeanwhileIsACreateFailureAndLeavesNothing) {
  TempDir dir;
  const std::string name = (dir / "out.ima").string();
  {
    TFileStream output(name, FileMode::Create);
    output.Write("abc", 3);
    fs::create_directories(dir / "out.ima" / "inside");
    try {
      output.Release();
      ADD_FAILURE() << "released over a directory";
    } catch (const EFCreateError& failure) {
      EXPECT_EQ(failure.Message(), "Cannot create file " + name);
    }
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"out.ima"});
  EXPECT_TRUE(fs::is_directory(dir / "out.ima"));
}

// Whatever the name holds, a released file takes the name itself: a link there is replaced and
// the file it reached keeps its bytes, and no temporary file is left beside the name.
TEST(FileStream, AReleasedFileReplacesWhatTheNameHoldsNeverWritingThroughALink) {
  struct Case {
    const char* what;
    const char* target;  // what a link at the name reaches (nullptr: no link)
    bool plainFile;      // a file at the name itself
  };
  const Case cases[] = {
      {"nothing", nullptr, false},
      {"a file", nullptr, true},
      {"a link to a file", "target.ima", false},
      {"a dangling link", "missing.ima", false},
  };
  const std::vector<std::uint8_t> kept = Pattern(300, 11);
  const std::vector<std::uint8_t> written = Pattern(70'000, 12);  // more than one buffer
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / "target.ima", kept);
    if (c.plainFile) WriteFileBytes(dir / "out.ima", kept);
    if (c.target != nullptr) fs::create_symlink(c.target, dir / "out.ima");
    {
      TFileStream output((dir / "out.ima").string(), FileMode::Create);
      output.Write(written.data(), static_cast<std::uint32_t>(written.size()));
      output.Release();
    }
    EXPECT_FALSE(fs::is_symlink(dir / "out.ima"));
    EXPECT_EQ(ReadFileBytes(dir / "out.ima"), written);
    EXPECT_EQ(ReadFileBytes(dir / "target.ima"), kept);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.ima", "target.ima"}));
  }
}

// A full disk: the file may not grow past 16 bytes. The failure names the system's reason, and
// no partial file is left, neither under the name nor beside it.
TEST(FileStream, FullDiskRaisesWriteErrorAndLeavesNothing) {
  TempDir dir;
  const std::string name = (dir / "out.ima").string();
  {
    const FileSizeLimit disk(16);
    TFileStream stream(name, FileMode::Create);
    std::uint8_t block[36] = {};
    // Held in the buffer first; the failure shows when the bytes go out.
    stream.Write(block, sizeof block);
    try {
      stream.Release();
      ADD_FAILURE() << "Release passed over a failed write";
    } catch (const EWriteError& failure) {
      EXPECT_EQ(failure.Message(), "Stream write error: File too large");
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(FileStream, LargeWriteToFullDiskRaisesAtOnce) {
  TempDir dir;
  const FileSizeLimit disk(1000);
  TFileStream stream((dir / "out.ima").string(), FileMode::Create);
  const std::vector<std::uint8_t> big(200000, 1);
  EXPECT_THROW(stream.Write(big.data(), static_cast<std::uint32_t>(big.size())), EWriteError);
}

TEST(FileStream, DeviceErrorOnReadRaisesReadError) {
  // The first page of a process's address space is never mapped: reading it fails with EIO.
  TFileStream stream("/proc/self/mem", FileMode::OpenRead);
  std::uint8_t buffer[16];
  EXPECT_THROW(stream.Read(buffer, sizeof buffer), EReadError);
}

}  // namespace

}  // namespace adpcm
