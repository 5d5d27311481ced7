/*
 * Mono decode program: passes its arguments and a static frame of its banner, usage and progress
 * entries and DecodeFile to RunProgram.
 */
#include "frame/ProgramMain.h"
#include "handlers/DecodeHandler.h"

int main(int argc, char** argv) {
  static constexpr FrameConfig DecodeMonoFrame{BannerDecodeMono, UsageDecodeMono, ProgressDecode,
                                               DecodeFile};
  return RunProgram(argc, argv, DecodeMonoFrame);
}
