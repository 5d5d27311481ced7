// Writes a 16-bit 44100 Hz PCM WAVE test signal, so the demo and the tests need no sample files.
//
//   make_test_signal OUT.wav CHANNELS FRAMES [sweep|square|noise]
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_test_signal OUT.wav CHANNELS FRAMES [sweep|square|noise]\n");
    return 2;
  }
  const std::string path = argv[1];
  const int channels = std::atoi(argv[2]);
  const auto frames = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  const std::string kind = argc > 4 ? argv[4] : "sweep";
  if (channels < 1 || channels > 2 || (kind != "sweep" && kind != "square" && kind != "noise")) {
    std::fprintf(stderr, "make_test_signal: bad arguments\n");
    return 2;
  }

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
    std::fprintf(stderr, "make_test_signal: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}
