// The processors and the memory of the library's run-time layer.
//
// The run-time layer of the library: with the programs' system layer (programs/system), the only
// code that includes operating-system headers; its shared sources here and each system's side in
// linux/ and windows/. Where the behaviour the library relies on had to be decided (the same on
// every system unless said):
// - File streams (FileStream.h): buffered, 64-bit positions; only regular files are opened for
//   reading, and an open never waits; a created file is written beside its name and takes the
//   name only when it is released, so no partial output is left and a link is replaced, never
//   written through; creating a file that this process holds open fails as it would with share
//   modes, and so does one whose name is longer than the file system allows, before anything is
//   written; read and write errors raise EReadError and EWriteError with the system's reason
//   instead of passing as zero bytes; interrupted calls are repeated. On POSIX a replaced output
//   keeps the permission bits of the file it replaces (a link is replaced as a new name is) and a
//   new one gets 0666 less the umask. An interrupt, quit, hang-up or termination removes the
//   temporary file of a conversion under way; a signal the program was started with ignored
//   stays ignored, and a file size limit is a write error (EFBIG), not a killing signal, where
//   the program ignores SIGXFSZ (the suite's programs do at their start). Streams
//   may be used on several threads at once (the library converts files on its callers' threads):
//   the record of open files is guarded, and the temporary file for the signals is recorded only
//   after adpcm_block_remove_temporary_files_on_signals, which a program calls at its start.
#pragma once

#include <cstddef>

namespace adpcm {

// The processors this process may run on (its affinity mask, so `taskset` and container limits
// count); at least 1.
unsigned UsableProcessors();

// Work split over threads: the processor the calling thread runs on (-1 when unknown), and a
// move of the calling thread off processor `processor` when it runs there and may run elsewhere.
// The system places a new thread on its creator's processor and can leave the two sharing it
// for many milliseconds while another processor idles; a helper thread that moves off at its
// start runs beside its creator at once. The move is a nudge, not a pin: the thread may run
// anywhere it could before, and the system goes on placing it as it likes.
int CurrentProcessor();
void MoveOffProcessor(int processor);

// Makes the pages of [begin, begin + bytes) present ahead of use: one call instead of one page
// fault per page, which matters where faults are dear (under a hypervisor, say). Only a hint:
// where the system cannot, the pages come as they are touched.
void PrefaultMemory(void* begin, std::size_t bytes);

}  // namespace adpcm
