#include "platform/Platform.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace {

std::vector<std::string> arguments;
std::string moduleName;

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string RunningExecutable(const char* argv0) {
  char target[4096];
  const ssize_t n = readlink("/proc/self/exe", target, sizeof target - 1);
  if (n > 0) return BaseName(std::string(target, static_cast<std::size_t>(n)));
  return BaseName(argv0 != nullptr ? argv0 : "");
}

}  // namespace

void InitPlatform(int argc, char** argv) {
  // A closed pipe must become a failed write, reported like any other, not a killing signal.
  std::signal(SIGPIPE, SIG_IGN);
  RemoveTemporaryFilesOnSignals();
  arguments.assign(argv, argv + argc);
  moduleName = RunningExecutable(argc > 0 ? argv[0] : nullptr);
  ConsoleRedirect(STDOUT_FILENO, isatty(STDOUT_FILENO) == 1);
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
  if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return name + extension;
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
