// The console's buffer, shared by every system; the writes themselves are the system's
// (WriteAllToOutput in posix/ and windows/).
#include "system/Console.h"

#include <cstring>

#include "system/Exceptions.h"
#include "system/System.h"

namespace adpcm::inline programs {

namespace {

constexpr std::size_t ConsoleBufferSize = 4096;

struct ConsoleState {
  NativeHandle handle = StandardOutput();
  bool interactive = false;  // a terminal: every line end and flush goes out at once
  char buffer[ConsoleBufferSize];
  std::size_t held = 0;
};

ConsoleState console;

// Hands the held text to the output. On failure the held text is dropped first, so that a
// report written after the failure does not repeat it, then EInOutError goes on.
void WriteOut() {
  const std::size_t held = console.held;
  console.held = 0;
  WriteAllToOutput(console.handle, console.buffer, held);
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

void ConsoleRedirect(NativeHandle handle, bool interactive) {
  console.held = 0;
  console.handle = handle;
  console.interactive = interactive;
}

}  // namespace adpcm::inline programs
