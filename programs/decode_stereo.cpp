/*
 * Entry point of decode_stereo: RunProgram runs the wildcard loop, calls DecodeStereoFile once per
 * match, and returns the exit code.
 */
#include "console/ProgramMain.h"
#include "handlers/DecodeStereoHandler.h"

int main(int argc, char** argv) {
  using namespace adpcm;
  static constexpr FrameConfig DecodeStereoFrame{BannerDecodeStereo, UsageDecodeStereo,
                                                 ProgressDecode, DecodeStereoFile};
  return RunProgram(argc, argv, DecodeStereoFrame);
}
