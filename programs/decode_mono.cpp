/*
 * Entry point of decode_mono: passes its banner, usage and progress texts and DecodeFile to
 * RunProgram, and returns RunProgram's exit code.
 */
#include "console/ProgramMain.h"
#include "handlers/DecodeHandler.h"

int main(int argc, char** argv) {
  using namespace adpcm;
  static constexpr FrameConfig DecodeMonoFrame{BannerDecodeMono, UsageDecodeMono, ProgressDecode,
                                               DecodeFile};
  return RunProgram(argc, argv, DecodeMonoFrame);
}
