// The library as a C program sees it, linked as the shared object: the structs laid out alike in
// C and C++, and the C calls doing what they should.
#include <gtest/gtest.h>

#include "CCaller.h"

namespace adpcm {

void cxx_layout(c_layout* layout);

namespace {

TEST(LibraryFromC, StructsHaveOneLayoutInCAndCxx) {
  c_layout c{};
  c_layout cxx{};
  c_caller_layout(&c);
  cxx_layout(&cxx);
  EXPECT_EQ(c.options_size, cxx.options_size);
  EXPECT_EQ(c.options_kernel, cxx.options_kernel);
  EXPECT_EQ(c.options_workers, cxx.options_workers);
  EXPECT_EQ(c.in_size, cxx.in_size);
  EXPECT_EQ(c.in_pos, cxx.in_pos);
  EXPECT_EQ(c.out_size, cxx.out_size);
  EXPECT_EQ(c.out_pos, cxx.out_pos);
  EXPECT_EQ(c.error_size, cxx.error_size);
  EXPECT_EQ(c.kernel_size, cxx.kernel_size);
  EXPECT_EQ(c.error_size, sizeof(int));
}

TEST(LibraryFromC, RoundTrip) { EXPECT_EQ(c_caller_round_trip(), 0) << "failed at CCaller.c line"; }

TEST(LibraryFromC, C99CallerGetsTheBlockSizes) {
  EXPECT_EQ(c99_caller_block_bytes(1), 36u);
  EXPECT_EQ(c99_caller_block_bytes(2), 72u);
  EXPECT_EQ(c99_caller_block_bytes(3), 0u);
}

TEST(LibraryFromC, UnknownCodesGetTheFixedText) {
  EXPECT_EQ(c_caller_unknown_error_texts(), 0) << "failed at CCaller.c line";
}

}  // namespace

}  // namespace adpcm
