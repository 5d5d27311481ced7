// Console output on POSIX systems: the descriptor's writes.
#include "system/Console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "system/Exceptions.h"
#include "system/System.h"

namespace adpcm::inline programs {

NativeHandle StandardOutput() { return STDOUT_FILENO; }

void WriteAllToOutput(NativeHandle handle, const char* text, std::size_t length) {
  const int fd = static_cast<int>(handle);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    // Standard output may have been left non-blocking by whoever set it up: a full pipe is a
    // reader that is slower, not a failure, so the text waits until it can be written.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      throw EInOutError("Standard output cannot be written: " + std::string(std::strerror(error)));
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace adpcm::inline programs
