#include "console/ProgramMain.h"

#include <cstdlib>
#include <new>

#include "console/EnvironmentSettings.h"
#include "texts/TextTable.h"
#include "system/Console.h"
#include "system/Exceptions.h"
#include "system/Platform.h"
#include "system/ProgramEnd.h"

namespace adpcm {

int RunProgram(int argc, char** argv, const FrameConfig& config) {
  int exitCode = 0;
  try {
    InitPlatform(argc, argv);
    LoadTextTable();
    // The one place that reads the environment.
    const adpcm_block_options settings =
        SettingsFromEnvironment(std::getenv("ADPCM_KERNEL"), std::getenv("ADPCM_WORKERS"));
    RunConsoleFrame(config, settings);
  } catch (const ProgramEnd& end) {
    exitCode = end.exitCode;
  } catch (const Exception& failure) {
    FailureReport(failure);
    exitCode = 1;
  } catch (const std::bad_alloc&) {
    FailureReport(EOutOfMemory("Out of memory"));
    exitCode = 1;
  }

  // End steps, in reverse order of start-up: the texts, then the console writes out what it
  // still holds. Output that cannot be written there is an unhandled failure too; its report
  // could not be shown, so only the exit code tells.
  ReleaseTextBlock();
  try {
    ConsoleClose();
  } catch (const EInOutError&) {
    exitCode = 1;
  }
  return exitCode;
}

}  // namespace adpcm
