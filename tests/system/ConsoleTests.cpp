// Console output: exact bytes, field widths, buffering and what a failing output does.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "system/Console.h"
#include "system/Exceptions.h"

namespace adpcm {

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    ASSERT_EQ(pipe(pipe_), 0);
  }
  void TearDown() override {
    ConsoleRedirect(STDOUT_FILENO, false);
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }
  std::string Drain() {
    close(pipe_[1]);
    pipe_[1] = -1;
    std::string text;
    char chunk[256];
    ssize_t n = 0;
    while ((n = read(pipe_[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }
  int pipe_[2] = {-1, -1};
};

TEST_F(ConsoleTest, WritesFieldsAndCrLfLineEnds) {
  ConsoleRedirect(pipe_[1], false);
  ConsoleWrite("ab");
  ConsoleWriteChar('x', 4);
  ConsoleWriteChar('y', 1);
  ConsoleWriteChar('z', 0);
  ConsoleWriteChar('w', -5);
  ConsoleLineEnd();
  ConsoleClose();
  EXPECT_EQ(Drain(), "ab   xyzw\r\n");
}

TEST_F(ConsoleTest, RedirectedOutputIsHeldUntilClose) {
  ConsoleRedirect(pipe_[1], false);
  ConsoleWrite("held");
  ConsoleLineEnd();
  ConsoleFlush();
  // Nothing has reached the pipe yet: a non-blocking read finds it empty.
  ASSERT_EQ(fcntl(pipe_[0], F_SETFL, O_NONBLOCK), 0);
  char probe = 0;
  EXPECT_EQ(read(pipe_[0], &probe, 1), -1);
  ConsoleClose();
  EXPECT_EQ(Drain(), "held\r\n");
}

TEST_F(ConsoleTest, InteractiveOutputGoesOutAtEveryFlush) {
  ConsoleRedirect(pipe_[1], true);
  ConsoleWrite("line");
  ConsoleFlush();
  char got[4] = {};
  EXPECT_EQ(read(pipe_[0], got, 4), 4);
  EXPECT_EQ(std::string(got, 4), "line");
}

TEST_F(ConsoleTest, LongTextArrivesWholeAndInOrder) {
  ConsoleRedirect(pipe_[1], false);
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += std::to_string(i) + ",";
  // Written in pieces, across several buffer fills; a pipe holds 64 KiB, more than this.
  for (std::size_t i = 0; i < expected.size(); i += 7) ConsoleWrite(expected.substr(i, 7));
  ConsoleClose();
  EXPECT_EQ(Drain(), expected);
}

TEST_F(ConsoleTest, ClosedPipeRaisesInOutErrorOnceAndDropsTheText) {
  close(pipe_[0]);
  pipe_[0] = -1;
  ConsoleRedirect(pipe_[1], true);
  ConsoleWrite("lost");
  EXPECT_THROW(ConsoleFlush(), EInOutError);
  // The dropped text is not written again by the next step.
  EXPECT_NO_THROW(ConsoleClose());
}

}  // namespace

}  // namespace adpcm
