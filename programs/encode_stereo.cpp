/*
 * Entry point of encode_stereo, which sends each match through EncodeStereoFile.
 */
#include "console/ProgramMain.h"
#include "handlers/EncodeHandler.h"

int main(int argc, char** argv) {
  using namespace adpcm;
  // Shares ProgressEncode with encode_mono; the banner, usage and handler differ.
  static constexpr FrameConfig EncodeStereoFrame{BannerEncodeStereo, UsageEncodeStereo,
                                                 ProgressEncode, EncodeStereoFile};
  return RunProgram(argc, argv, EncodeStereoFrame);
}
