// Console output on Windows: the handle's writes, bytes as they are (no text mode, so a line
// ends in exactly CR LF), and UTF-16 for a console window, which shows UTF-8 bytes as the
// console's code page would read them.
#include "system/Console.h"

#include <windows.h>

#include <string>

#include "system/Exceptions.h"
#include "system/System.h"
#include "system/windows/WideText.h"

namespace adpcm::inline programs {

namespace {

[[noreturn]] void RaiseOutputError(DWORD error) {
  throw EInOutError("Standard output cannot be written: " + SystemReason(error));
}

}  // namespace

NativeHandle StandardOutput() {
  return reinterpret_cast<NativeHandle>(GetStdHandle(STD_OUTPUT_HANDLE));
}

void WriteAllToOutput(NativeHandle handle, const char* text, std::size_t length) {
  const HANDLE output = AsHandle(handle);
  DWORD mode = 0;
  if (length > 0 && GetConsoleMode(output, &mode)) {
    // A console window: the text goes as UTF-16, so that a name with non-ASCII letters shows as
    // it is. The console is the user's, so its code page is left alone.
    const std::wstring wide = Widen(std::string_view(text, length));
    std::size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      const auto part = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
      if (!WriteConsoleW(output, wide.data() + done, part, &written, nullptr)) {
        RaiseOutputError(GetLastError());
      }
      if (written == 0) RaiseOutputError(ERROR_WRITE_FAULT);
      done += written;
    }
    return;
  }
  std::size_t done = 0;
  while (done < length) {
    DWORD written = 0;
    const auto part = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 20));
    if (!WriteFile(output, text + done, part, &written, nullptr)) RaiseOutputError(GetLastError());
    if (written == 0) {
      // A pipe left in non-blocking mode (PIPE_NOWAIT) takes nothing while it is full: a reader
      // that is slower, not a failure, so the text waits until it can be written.
      if (GetFileType(output) == FILE_TYPE_PIPE) {
        Sleep(1);
        continue;
      }
      RaiseOutputError(ERROR_WRITE_FAULT);
    }
    done += written;
  }
}

}  // namespace adpcm::inline programs
