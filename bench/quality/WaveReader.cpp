#include "WaveReader.h"

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string_view>

namespace adpcm::quality {
namespace {

constexpr std::size_t RiffHeaderBytes = 12;
constexpr std::size_t ChunkHeaderBytes = 8;
constexpr std::size_t PlainFormatBytes = 16;
constexpr std::size_t ExtensibleFormatBytes = 40;
constexpr std::uint16_t FormatPcm = 1;
constexpr std::uint16_t FormatExtensible = 0xFFFE;
constexpr std::size_t SubFormatOffset = 24;  // the GUID's first two bytes: the format tag
constexpr std::uint16_t BitsPerSample = 16;
constexpr std::size_t BytesPerSample = 2;

std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t{U16(b, at)} | std::uint32_t{U16(b, at + 2)} << 16;
}
bool IdAt(const std::vector<std::uint8_t>& b, std::size_t at, std::string_view id) {
  return b.size() >= at + id.size() && std::string_view(reinterpret_cast<const char*>(b.data() + at), id.size()) == id;
}

}  // namespace

bool ReadWave(const std::filesystem::path& path, WaveSamples& wave, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open";
    return false;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = "read error";
    return false;
  }
  if (bytes.size() < RiffHeaderBytes || !IdAt(bytes, 0, "RIFF") || !IdAt(bytes, 8, "WAVE")) {
    error = "no RIFF WAVE header";
    return false;
  }
  bool haveFormat = false;
  std::size_t dataAt = 0;
  std::size_t dataBytes = 0;
  bool haveData = false;
  // The walk runs to the end of the bytes present, not to the RIFF size: writers that stream
  // (ffmpeg to a pipe) leave that size wrong, and the chunks themselves say where they end.
  std::size_t at = RiffHeaderBytes;
  while (at + ChunkHeaderBytes <= bytes.size()) {
    const std::size_t size = U32(bytes, at + 4);
    const std::size_t body = at + ChunkHeaderBytes;
    const std::size_t present = std::min(size, bytes.size() - body);
    if (IdAt(bytes, at, "fmt ")) {
      if (present < PlainFormatBytes) {
        error = "short fmt chunk";
        return false;
      }
      std::uint16_t tag = U16(bytes, body);
      if (tag == FormatExtensible && present >= ExtensibleFormatBytes) {
        tag = U16(bytes, body + SubFormatOffset);
      }
      wave.channels = U16(bytes, body + 2);
      wave.rate = U32(bytes, body + 4);
      if (tag != FormatPcm || U16(bytes, body + 14) != BitsPerSample) {
        error = "not 16-bit PCM";
        return false;
      }
      if (wave.channels != 1 && wave.channels != 2) {
        error = "not 1 or 2 channels";
        return false;
      }
      haveFormat = true;
    } else if (IdAt(bytes, at, "data")) {
      // A "data" chunk cut short (a recording stopped early) gives the frames present.
      dataAt = body;
      dataBytes = present;
      haveData = true;
    }
    // RIFF pads a chunk of odd size to an even length.
    at = body + size + (size & 1U);
  }
  if (!haveFormat || !haveData) {
    error = haveFormat ? "no data chunk" : "no fmt chunk";
    return false;
  }
  const std::size_t frameBytes = BytesPerSample * wave.channels;
  const std::size_t samples = dataBytes / frameBytes * wave.channels;
  wave.samples.resize(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    wave.samples[i] = static_cast<std::int16_t>(U16(bytes, dataAt + i * BytesPerSample));
  }
  return true;
}

}  // namespace adpcm::quality
