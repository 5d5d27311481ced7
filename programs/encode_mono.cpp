/*
 * Entry point of encode_mono: the frame hands each match to EncodeMonoFile, and RunProgram's 0 or
 * 1 becomes the exit code.
 */
#include "console/ProgramMain.h"
#include "handlers/EncodeHandler.h"

int main(int argc, char** argv) {
  using namespace adpcm;
  static constexpr FrameConfig EncodeMonoFrame{BannerEncodeMono, UsageEncodeMono, ProgressEncode,
                                               EncodeMonoFile};
  return RunProgram(argc, argv, EncodeMonoFrame);
}
