/* io_floor IN OUT SIZE: what any converter of IN into a SIZE-byte OUT must do, and nothing more,
   done as the programs do it: read IN to its end, write SIZE bytes to a new temporary file beside
   OUT, 1 MiB at a time, and rename it over OUT. bench/compare.sh times it beside the programs as
   the floor they are measured against.

   Plain C, linked statically where the C library allows it: no C++ run-time to load, no dynamic
   loader, no relocations, and a buffer that is never cleared (the bytes written are whatever the
   last read left; only their count matters), so the floor holds no cost that a converter could
   avoid. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { Chunk = 1 << 20 };
static char buffer[Chunk];

int main(int argc, char** argv) {
  if (argc != 4) {
    fputs("usage: io_floor IN OUT SIZE\n", stderr);
    return 2;
  }
  const char* outName = argv[2];
  char tempName[4096];
  if (snprintf(tempName, sizeof tempName, "%s.floor.tmp", outName) >= (int)sizeof tempName) return 1;
  const int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return 1;
  const int out = open(tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return 1;
  ssize_t got;
  while ((got = read(in, buffer, Chunk)) > 0) {
  }
  if (got < 0) return 1;
  unsigned long long left = strtoull(argv[3], NULL, 10);
  while (left > 0) {
    const size_t part = left < Chunk ? (size_t)left : (size_t)Chunk;
    if (write(out, buffer, part) != (ssize_t)part) return 1;
    left -= part;
  }
  if (close(out) != 0 || close(in) != 0) return 1;
  return rename(tempName, outName) == 0 ? 0 : 1;
}
