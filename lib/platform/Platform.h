// Program start-up, command line and the report of an unhandled failure.
//
// The run-time layer of the suite: the only code that includes operating-system headers, its
// shared sources here and each system's side in posix/ and windows/. Where the behaviour the
// programs rely on had to be decided (the same on every system unless said):
// - Arguments arrive as the shell split them, of any length; only the first is a pattern. On
//   Windows they are taken from the wide command line as UTF-8, split by the system's rules and
//   never wildcard-expanded, and every name crosses to the system as UTF-16; the module name
//   keeps its ".exe"; Ctrl+C, Ctrl+Break and closing the console take the place of the signals.
// - File search (FileSearch.h): '*' and '?' in the last component, ASCII letter case ignored,
//   a trailing ".*" also matches without it ("*.*" is every file), regular files and links to
//   them only (hidden ones included, except the temporary files outputs are written to, which
//   may be another run's), delivered sorted by name from a listing taken when the search starts,
//   so files that the run itself writes are never handed back to it.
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
//   stays ignored, and a file size limit is a write error (EFBIG), not a killing signal. Streams
//   may be used on several threads at once (the library converts files on its callers' threads):
//   the record of open files is guarded, and the records that only a program needs (its released
//   outputs, the temporary file for the signals) are kept only after InitPlatform.
// - Memory: a program's start-up asks the allocator to keep freed memory for reuse, so the work
//   areas each conversion allocates stay present from one file to the next.
// - Console (Console.h): CR LF line ends, held until a line end or flush on a terminal and until
//   the buffer fills or the program ends otherwise; a standard output left non-blocking is waited
//   for; a failed write, a closed pipe included, raises EInOutError. When even the failure report
//   cannot be written, it is lost and only the exit code (1) tells.
// - The place in a failure report is a hash of the raising source file's name and line.
#pragma once

#include <cstddef>
#include <string>

namespace adpcm {

class Exception;

// Start-up step of the run-time layer: keeps the command line, learns the module name, sets up
// the console, makes a closed pipe (and on POSIX a file size limit) an error instead of a killing
// signal, and starts the records and the memory policy of a program (see above).
void InitPlatform(int argc, char** argv);

// Number of arguments after the program name, and argument i (1-based; 0 is the program).
int ParamCount();
std::string ParamStr(int index);

// The running executable's file name without its directory, as the system reports it.
const std::string& ModuleName();

// Writes "Exception <class> in module <module> at <place>." LF "<message>[.]" CR LF to the
// console, continuing whatever line is open. If the console itself cannot be written, the
// report is lost; the exit code still tells the failure.
void FailureReport(const Exception& failure);

// The extension change of a file name: the part from its last '.' on is replaced by extension;
// when there is no '.', or a '/' follows the last one, extension is appended to the whole name.
std::string ChangeFileExt(const std::string& name, const std::string& extension);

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

// Formats a text that takes no values: "%%" gives one percent sign.
std::string FormatText(std::string_view format);

}  // namespace adpcm
