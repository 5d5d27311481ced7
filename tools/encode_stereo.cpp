/*
 * Stereo encode program: passes its arguments and a static frame of its banner, usage and progress
 * entries and EncodeStereoFile to RunProgram.
 */
#include "frame/ProgramMain.h"
#include "encoder/EncoderDriver.h"

int main(int argc, char** argv) {
  static constexpr FrameConfig EncodeStereoFrame{BannerEncodeStereo, UsageEncodeStereo,
                                                 ProgressEncode, EncodeStereoFile};
  return RunProgram(argc, argv, EncodeStereoFrame);
}
