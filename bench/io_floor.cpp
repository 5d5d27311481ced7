// io_floor IN OUT SIZE: reads IN to its end and writes SIZE bytes to OUT, 1 MiB at a time, with
// nothing in between: the least a converter that reads IN and writes a SIZE-byte output must
// spend. bench/compare.sh times it beside the programs.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: io_floor IN OUT SIZE\n");
    return 2;
  }
  constexpr std::size_t Chunk = 1 << 20;
  std::vector<char> buffer(Chunk);
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (in < 0 || out < 0) return 1;
  while (read(in, buffer.data(), Chunk) > 0) {
  }
  unsigned long long left = std::strtoull(argv[3], nullptr, 10);
  while (left > 0) {
    const std::size_t part = static_cast<std::size_t>(std::min<unsigned long long>(left, Chunk));
    if (write(out, buffer.data(), part) != static_cast<ssize_t>(part)) return 1;
    left -= part;
  }
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
