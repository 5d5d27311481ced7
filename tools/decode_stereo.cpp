/*
 * Stereo decode program: passes its arguments and a static frame of its banner, usage and progress
 * entries and DecodeStereoFile to RunProgram.
 */
#include "frame/ProgramMain.h"
#include "handlers/DecodeStereoHandler.h"

int main(int argc, char** argv) {
  static constexpr FrameConfig DecodeStereoFrame{BannerDecodeStereo, UsageDecodeStereo,
                                                 ProgressDecode, DecodeStereoFile};
  return RunProgram(argc, argv, DecodeStereoFrame);
}
