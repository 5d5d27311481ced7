// Program start-up, command line and the report of an unhandled failure.
//
// The programs' system layer: with the library's run-time layer (lib/platform), the only code
// that includes operating-system headers; its shared sources here and each system's side in
// linux/ and windows/. It lives in its own inline namespace, adpcm::programs, so that its failure
// classes and helpers can never be taken for the library's own of the same names, which the
// static library's archive carries into the same program. Where the behaviour the programs rely
// on had to be decided (the same on every system unless said):
// - Arguments arrive as the shell split them, of any length; only the first is a pattern. On
//   Windows they are taken from the wide command line as UTF-8, split by the system's rules and
//   never wildcard-expanded, and every name crosses to the system as UTF-16; the module name
//   keeps its ".exe"; Ctrl+C, Ctrl+Break and closing the console take the place of the signals.
// - File search (FileSearch.h): '*' and '?' in the last component, ASCII letter case ignored,
//   a trailing ".*" also matches without it ("*.*" is every file), regular files and links to
//   them only (hidden ones included, except the temporary files outputs are written to, which
//   may be another run's), delivered sorted by name from a listing taken when the search starts,
//   so files that the run itself writes are never handed back to it.
// - Signals: a closed pipe (and on POSIX a file size limit) is an error instead of a killing
//   signal; an interrupt, quit, hang-up or termination removes the temporary file of a conversion
//   under way (the library does it once asked: adpcm_block_remove_temporary_files_on_signals); a
//   signal the program was started with ignored stays ignored.
// - Outputs of the run (WrittenOutputs.h): every output a conversion has completed is recorded,
//   so that a second match that maps to the same output is skipped instead of replacing it.
// - Memory: a program's start-up asks the allocator to keep freed memory for reuse, so the work
//   areas each conversion allocates stay present from one file to the next.
// - Console (Console.h): CR LF line ends, held until a line end or flush on a terminal and until
//   the buffer fills or the program ends otherwise; a standard output left non-blocking is waited
//   for; a failed write, a closed pipe included, raises EInOutError. When even the failure report
//   cannot be written, it is lost and only the exit code (1) tells.
// - The place in a failure report is a hash of the raising source file's name and line.
#pragma once

#include <string>
#include <string_view>

namespace adpcm::inline programs {

class Exception;

// Start-up step of a program: keeps the command line, learns the module name, sets up the
// console, makes a closed pipe (and on POSIX a file size limit) an error instead of a killing
// signal, asks the library to remove a conversion's temporary file on the ending signals, and
// starts the record of the run's outputs and the memory policy (see above).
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

// Formats a text that takes no values: "%%" gives one percent sign.
std::string FormatText(std::string_view format);

}  // namespace adpcm::inline programs
