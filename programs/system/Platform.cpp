// The parts of the run-time layer that every system shares: the command line as kept at
// start-up, the failure report, the names of files and the texts. The start-up itself and the
// processors are in posix/System.cpp and windows/System.cpp.
#include "system/Platform.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "system/Console.h"
#include "system/Exceptions.h"
#include "system/System.h"

namespace adpcm::inline programs {

namespace {

std::vector<std::string> arguments;
std::string moduleName;

}  // namespace

void KeepCommandLine(std::vector<std::string> commandLine, std::string module) {
  arguments = std::move(commandLine);
  moduleName = std::move(module);
}

int ParamCount() { return arguments.empty() ? 0 : static_cast<int>(arguments.size()) - 1; }

std::string ParamStr(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= arguments.size()) return {};
  return arguments[static_cast<std::size_t>(index)];
}

const std::string& ModuleName() { return moduleName; }

void FailureReport(const Exception& failure) {
  char place[9];
  std::snprintf(place, sizeof place, "%08X", failure.Place());
  const std::string& message = failure.Message();
  std::string report = "Exception ";
  report += failure.ClassName();
  report += " in module " + moduleName + " at " + place + ".\n" + message;
  if (!message.empty() && message.back() != '.') report += '.';
  try {
    ConsoleWrite(report);
    ConsoleLineEnd();
  } catch (const EInOutError&) {
    // Standard output is gone: the report cannot be shown, and the exit code still tells.
  }
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string::npos || dot < DirectoryPartLength(name)) return name + extension;
  return name.substr(0, dot) + extension;
}

std::string FormatText(std::string_view format) {
  std::string text;
  text.reserve(format.size());
  for (std::size_t i = 0; i < format.size(); ++i) {
    text += format[i];
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') ++i;
  }
  return text;
}

}  // namespace adpcm::inline programs
