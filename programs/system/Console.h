// Console output on standard output, buffered.
//
// When standard output is a terminal, every line end and every flush writes the held text out
// at once; when it is a file or a pipe, text goes out when the buffer fills and at ConsoleClose,
// in the same order. Lines end in CR LF, written as bytes (binary mode on Windows, so never CR CR
// LF). Standard error is never written. A write that fails (a closed pipe included: on POSIX
// systems SIGPIPE is ignored so it cannot kill the program) raises EInOutError; the text held at
// that moment is dropped, so a later report does not repeat it.
#pragma once

#include <string_view>

#include "system/NativeHandle.h"

namespace adpcm::inline programs {

void ConsoleWrite(std::string_view text);
// Writes width - 1 spaces when width is above 1, then the character.
void ConsoleWriteChar(char character, int width);
// Writes CR LF, then flushes.
void ConsoleLineEnd();
void ConsoleFlush();
// End step: writes out any text still held. Raises EInOutError when that fails.
void ConsoleClose();

// Sends console output to another open file (for tests that run a program in-process);
// interactive decides whether every flush writes out at once.
void ConsoleRedirect(NativeHandle handle, bool interactive);
// The process's standard output, where console output goes unless redirected.
NativeHandle StandardOutput();

}  // namespace adpcm::inline programs
