// adpcm-make-test-signal: writes a 16-bit 44100 Hz PCM WAVE test signal, so the demo, the tests
// and a new user need no sample files.
//
//   adpcm-make-test-signal OUT.wav CHANNELS FRAMES [sweep|square|noise]
//
// Like the converters, it prints its usage text to standard output and exits 0 when called with
// no argument. A wrong argument or a file it cannot write is reported on standard error (exit 2
// and 1), as a generator used in scripts should.
//
// sweep:  a sine sweep from 50 Hz to 10 kHz at 70 % of full scale (the right channel runs at
//         half the left one's amplitude, so the two differ);
// square: a 220 Hz square wave at full scale, which drives the coder into its clamps;
// noise:  white noise over the full range, from a fixed seed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, static_cast<std::uint16_t>(v));
  Put16(out, static_cast<std::uint16_t>(v >> 16));
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

std::int16_t Sample(const std::string& kind, std::uint32_t frame, std::uint32_t frames,
                    int channel, std::uint32_t& noiseState) {
  constexpr double Rate = 44100.0;
  if (kind == "square") {
    const bool high = (frame / 100) % 2 == 0;  // 220.5 Hz
    return high ? std::int16_t{32767} : std::int16_t{-32768};
  }
  if (kind == "noise") {
    noiseState = noiseState * 1664525u + 1013904223u;
    return static_cast<std::int16_t>(noiseState >> 16);
  }
  // A logarithmic sweep: the phase is the integral of the rising frequency.
  const double start = 50.0;
  const double end = 10000.0;
  const double duration = frames / Rate;
  const double t = frame / Rate;
  const double k = std::log(end / start) / duration;
  const double phase = 2.0 * std::numbers::pi * start * (std::exp(k * t) - 1.0) / k;
  const double amplitude = channel == 0 ? 0.7 : 0.35;
  return static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(phase)));
}

constexpr const char* Usage =
    "usage: adpcm-make-test-signal OUT.wav CHANNELS FRAMES [sweep|square|noise]\n"
    "  CHANNELS 1 or 2; FRAMES samples per channel; the signal is a sweep unless named\n";

// A frame count of decimal digits only, small enough that the WAVE sizes fit their 32-bit fields.
bool ParseFrames(const char* text, int channels, std::uint32_t& frames) {
  const std::uint64_t limit =
      (std::numeric_limits<std::uint32_t>::max() - 36u) / (2u * static_cast<unsigned>(channels));
  std::uint64_t value = 0;
  if (*text == '\0') return false;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10u + static_cast<unsigned>(*c - '0');
    if (value > limit) return false;
  }
  frames = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) {
    std::fputs(Usage, stdout);
    return 0;
  }
  const std::string channelText = argc > 2 ? argv[2] : "";
  const int channels = channelText == "1" ? 1 : channelText == "2" ? 2 : 0;
  const std::string kind = argc > 4 ? argv[4] : "sweep";
  std::uint32_t frames = 0;
  if (argc < 4 || argc > 5 || channels == 0 || !ParseFrames(argv[3], channels, frames) ||
      (kind != "sweep" && kind != "square" && kind != "noise")) {
    std::fprintf(stderr, "adpcm-make-test-signal: bad arguments\n%s", Usage);
    return 2;
  }
  const std::string path = argv[1];

  const std::uint32_t dataSize = frames * static_cast<std::uint32_t>(channels) * 2;
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataSize);
  PutTag(out, "RIFF");
  Put32(out, 36 + dataSize);
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<std::uint16_t>(channels));
  Put32(out, 44100);
  Put32(out, 44100u * 2u * static_cast<std::uint32_t>(channels));
  Put16(out, static_cast<std::uint16_t>(2 * channels));
  Put16(out, 16);
  PutTag(out, "data");
  Put32(out, dataSize);
  std::uint32_t noiseState = 12345;
  for (std::uint32_t frame = 0; frame < frames; ++frame) {
    for (int channel = 0; channel < channels; ++channel) {
      Put16(out, static_cast<std::uint16_t>(Sample(kind, frame, frames, channel, noiseState)));
    }
  }

  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr || std::fwrite(out.data(), 1, out.size(), file) != out.size() ||
      std::fclose(file) != 0) {
    std::fprintf(stderr, "adpcm-make-test-signal: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
