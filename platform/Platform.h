// Program start-up, command line and the report of an unhandled failure.
#pragma once

#include <string>

class Exception;

// Start-up step of the run-time layer: keeps the command line, learns the module name, sets up
// the console and makes a closed pipe an error instead of a killing signal.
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
