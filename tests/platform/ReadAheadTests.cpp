// ReadAhead hands over exactly what reading the stream chunk by chunk would deliver, raises a
// read failure on the caller's thread, and can be abandoned mid-file without hanging.
#include "platform/ReadAhead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{7});
  return bytes;
}

TEST(ReadAhead, DeliversTheChunksASequentialReaderWould) {
  TempDir dir;
  const auto content = Counting(10000);
  WriteFileBytes(dir / "in", content);
  struct Case {
    std::uint64_t start;
    std::uint64_t total;
    std::uint32_t chunk;
    std::vector<std::size_t> sizes;  // delivered per chunk
  };
  const Case cases[] = {
      {500, 9000, 4096, {4096, 4096, 808}},  // a short last chunk by the total
      {0, 10000, 10000, {10000}},            // one chunk
      {6000, 9000, 4096, {4000, 0, 0}},      // the file ends first: short, then empty
      {0, 3, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    TFileStream input((dir / "in").string(), FileMode::OpenRead);
    input.Seek(static_cast<std::int64_t>(c.start), SeekOrigin::Begin);
    ReadAhead reader(input, c.total, c.chunk);
    std::size_t at = c.start;
    for (const std::size_t size : c.sizes) {
      const std::span<std::uint8_t> chunk = reader.Next();
      ASSERT_EQ(chunk.size(), size) << "chunk at " << at;
      EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), content.begin() + static_cast<std::ptrdiff_t>(at)));
      if (!chunk.empty()) chunk[0] = 0xFF;  // the area is the caller's to write into
      at += size;
    }
    EXPECT_TRUE(reader.Next().empty()) << "nothing after the total";
  }
}

TEST(ReadAhead, AReadFailureIsRaisedByNext) {
  // The first page of a process's address space is never mapped: reading it fails with EIO.
  TFileStream input("/proc/self/mem", FileMode::OpenRead);
  ReadAhead reader(input, 1 << 20, 4096);
  EXPECT_THROW(reader.Next(), EReadError);
  EXPECT_TRUE(reader.Next().empty()) << "nothing is handed over after the failure";
}

TEST(ReadAhead, CanBeAbandonedMidFile) {
  TempDir dir;
  WriteFileBytes(dir / "in", Counting(1 << 20));
  TFileStream input((dir / "in").string(), FileMode::OpenRead);
  {
    ReadAhead reader(input, 1 << 20, 4096);
    EXPECT_EQ(reader.Next().size(), 4096u);
  }  // destroyed with most chunks unread: must stop the reader, not wait for a caller
  SUCCEED();
}

}  // namespace
