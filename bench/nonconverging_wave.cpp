// nonconverging_wave OUT.wav CHANNELS MINUTES: writes a 16-bit 44100 Hz WAVE file of the tone on
// which coder runs started from different step indices never meet, so every guess the encoders
// make (in their lanes and across threads) is wrong. Timing encode_mono or encode_stereo on it
// shows what such input costs against coding it serially.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/AdpcmFormat.h"
#include "tests/support/TestSignals.h"
#include "tests/support/WaveBuilder.h"

using namespace adpcm;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nonconverging_wave OUT.wav CHANNELS MINUTES\n");
    return 2;
  }
  const auto channels = static_cast<std::int32_t>(std::strtol(argv[2], nullptr, 10));
  const double minutes = std::strtod(argv[3], nullptr);
  if ((channels != 1 && channels != 2) || minutes <= 0 || minutes > 60) {
    std::fprintf(stderr, "nonconverging_wave: 1 or 2 channels, up to 60 minutes\n");
    return 2;
  }
  const auto blocks = static_cast<std::size_t>(minutes * 60 * SampleRate / FramesPerPiece);
  const std::vector<std::int16_t> pcm = test_signals::MakeNonConverging(blocks, channels);
  const auto dataBytes = static_cast<std::int64_t>(pcm.size() * BytesPerSample);
  FormatFields format;
  format.channels = static_cast<std::uint16_t>(channels);
  // The header alone: a "data" chunk declared with the samples' size, which follow it.
  const Bytes header = WaveBuilder().Format(format).Data({}, dataBytes).Build(dataBytes);

  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  // Samples go out as the host stores them: little-endian on every machine this suite targets.
  const bool written = std::fwrite(header.data(), 1, header.size(), out) == header.size() &&
                       std::fwrite(pcm.data(), BytesPerSample, pcm.size(), out) == pcm.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
