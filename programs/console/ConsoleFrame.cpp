#include "console/ConsoleFrame.h"

#include <algorithm>

#include "system/Console.h"
#include "system/Platform.h"
#include "system/ProgramEnd.h"

namespace adpcm {

void RunConsoleFrame(const FrameConfig& config, const adpcm_block_options& settings) {
  ConsoleWrite(Text(config.bannerEntry));
  ConsoleLineEnd();
  ConsoleLineEnd();
  if (ParamCount() < 1) FatalMessage(Text(config.usageEntry));

  // Further arguments are ignored: an unquoted wildcard expanded by the shell would otherwise
  // be handled twice over.
  FileSearch search;
  if (search.FindFirst(ParamStr(1))) {
    do {
      const FoundFile& found = search.Current();
      ConsoleWrite(Text(config.prefixEntry));
      ConsoleWrite(found.name);
      // Names of 49 bytes or more are followed by exactly one space; the width is clamped only
      // so that a name longer than an int can hold cannot wrap it.
      const auto length = static_cast<long long>(found.name.size());
      const long long width = NameFieldWidth - std::min<long long>(length, NameFieldWidth);
      ConsoleWriteChar(' ', static_cast<int>(width));
      ConsoleFlush();
      config.handler(found, settings);
    } while (search.FindNext());
  }
  EndProgram(0);
}

void FatalMessage(const char* format) {
  ConsoleWrite(FormatText(format));
  ConsoleLineEnd();
  EndProgram(0);
}

}  // namespace adpcm
