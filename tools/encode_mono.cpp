/*
 * Mono encode program: passes its arguments and a static frame of its banner, usage and progress
 * entries and EncodeMonoFile to RunProgram.
 */
#include "frame/ProgramMain.h"
#include "encoder/EncoderDriver.h"

int main(int argc, char** argv) {
  static constexpr FrameConfig EncodeMonoFrame{BannerEncodeMono, UsageEncodeMono, ProgressEncode,
                                               EncodeMonoFile};
  return RunProgram(argc, argv, EncodeMonoFrame);
}
