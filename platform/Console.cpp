#include "platform/Console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Exceptions.h"

namespace adpcm {

namespace {

constexpr std::size_t ConsoleBufferSize = 4096;

struct ConsoleState {
  int fd = STDOUT_FILENO;
  bool interactive = false;  // a terminal: every line end and flush goes out at once
  char buffer[ConsoleBufferSize];
  std::size_t held = 0;
};

ConsoleState console;

// Hands the held text to the descriptor. On failure the held text is dropped first, so that a
// report written after the failure does not repeat it, then EInOutError is raised.
void WriteOut() {
  std::size_t done = 0;
  while (done < console.held) {
    const ssize_t n = write(console.fd, console.buffer + done, console.held - done);
    if (n < 0 && errno == EINTR) continue;
    // Standard output may have been left non-blocking by whoever set it up: a full pipe is a
    // reader that is slower, not a failure, so the text waits until it can be written.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{console.fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      console.held = 0;
      throw EInOutError("Standard output cannot be written: " + std::string(std::strerror(error)));
    }
    done += static_cast<std::size_t>(n);
  }
  console.held = 0;
}

void Append(const char* text, std::size_t length) {
  while (length > 0) {
    if (console.held == ConsoleBufferSize) WriteOut();
    const std::size_t room = ConsoleBufferSize - console.held;
    const std::size_t part = length < room ? length : room;
    std::memcpy(console.buffer + console.held, text, part);
    console.held += part;
    text += part;
    length -= part;
  }
}

}  // namespace

void ConsoleWrite(std::string_view text) { Append(text.data(), text.size()); }

void ConsoleWriteChar(char character, int width) {
  for (int i = 1; i < width; ++i) Append(" ", 1);
  Append(&character, 1);
}

void ConsoleLineEnd() {
  Append("\r\n", 2);
  ConsoleFlush();
}

void ConsoleFlush() {
  if (console.interactive) WriteOut();
}

void ConsoleClose() { WriteOut(); }

void ConsoleRedirect(int fileDescriptor, bool interactive) {
  console.held = 0;
  console.fd = fileDescriptor;
  console.interactive = interactive;
}

}  // namespace adpcm
