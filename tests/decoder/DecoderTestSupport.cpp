/*
 * Implements the decoder tests' helpers. BlockBuilder appends little-endian bytes through chained
 * calls, so the call order is the byte order, and Build returns what has accumulated. ReadPcmWave
 * walks the RIFF chunks, takes the channel count from "fmt " and returns at the first "data"
 * chunk, whose bytes SamplesFromBytes turns into 16-bit samples. The remaining functions compute
 * the SNR, the expected decode_mono console text, sorted directory listings and seeded random
 * bytes.
 */
#include "tests/decoder/DecoderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "common/AdpcmFormat.h"
#include "texts/TextTable.h"
#include "tests/support/TestSupport.h"

namespace adpcm {

namespace fs = std::filesystem;

BlockBuilder& BlockBuilder::Header(std::int16_t sample, std::uint8_t stepIndex,
                                   std::uint8_t topByte) {
  // Casting to unsigned makes the shift well defined: -2 becomes 0xFFFE and is stored as FE FF.
  const auto raw = static_cast<std::uint16_t>(sample);
  bytes_.push_back(static_cast<std::uint8_t>(raw & 0xFF));  // sample, low byte
  bytes_.push_back(static_cast<std::uint8_t>(raw >> 8));    // sample, high byte
  bytes_.push_back(stepIndex);                              // bits 16..23
  bytes_.push_back(topByte);                                // bits 24..31
  return *this;
}

BlockBuilder& BlockBuilder::Word(const std::vector<std::uint8_t>& nibbles) {
  if (nibbles.size() != 8) throw std::logic_error("a data word has eight nibbles");
  for (std::size_t b = 0; b < 4; ++b) {
    // For nibbles 1, 2, … byte 0 is 0x21, so the first nibble sits in the low half and is decoded
    // first.
    bytes_.push_back(static_cast<std::uint8_t>((nibbles[2 * b] & 0xF) | (nibbles[2 * b + 1] << 4)));
  }
  return *this;
}

BlockBuilder& BlockBuilder::Words(int count, std::uint8_t nibble) {
  for (int i = 0; i < count; ++i) Word(std::vector<std::uint8_t>(8, nibble));
  return *this;
}

BlockBuilder& BlockBuilder::Bytes(const std::vector<std::uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

namespace {

// Assembles the bytes in little-endian order whatever the host byte order is.
std::int32_t Word32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}

}  // namespace

std::vector<std::uint32_t> AsWords(const std::vector<std::uint8_t>& bytes) {
  // Rounds up, and value-initialisation zeroes the tail: 5 bytes give 2 words, and the upper three
  // bytes of the last word are 0.
  std::vector<std::uint32_t> words((bytes.size() + 3) / 4);
  if (!bytes.empty()) std::memcpy(words.data(), bytes.data(), bytes.size());
  return words;
}

std::vector<std::int16_t> SamplesFromBytes(const std::uint8_t* bytes, std::size_t byteCount) {
  std::vector<std::int16_t> samples;
  // An odd trailing byte is ignored: 5 bytes give 2 samples.
  for (std::size_t i = 0; i + 1 < byteCount; i += 2) {
    samples.push_back(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8)));
  }
  return samples;
}

PcmWave ReadPcmWave(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(Word32(&bytes[at])); };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(&bytes[8], "WAVE", 4) != 0) {
    throw std::runtime_error("not a WAVE file: " + path.string());
  }
  PcmWave wave;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = u32(at + 4);
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
      // The channel count is bytes 2..3 of the fmt body, which starts 8 bytes into the chunk.
      wave.channels = bytes[at + 10] | (bytes[at + 11] << 8);
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // Clamping to the bytes present means a truncated file yields fewer samples instead of a
      // read past the end.
      const std::size_t available = std::min<std::size_t>(size, bytes.size() - at - 8);
      wave.samples = SamplesFromBytes(&bytes[at + 8], available);
      return wave;
    }
    // RIFF pads chunks to an even length, so a 3-byte chunk advances by 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
  throw std::runtime_error("no data chunk: " + path.string());
}

double SignalToNoise(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded) {
  double signal = 0;
  double noise = 0;
  // The length comes from original: extra decoded samples are ignored, and a shorter decoded
  // throws through at().
  for (std::size_t i = 0; i < original.size(); ++i) {
    const double x = original[i];
    const double e = x - decoded.at(i);
    signal += x * x;
    noise += e * e;
  }
  // Zero noise with a nonzero signal gives +infinity.
  return 10.0 * std::log10(signal / noise);
}

std::string ExpectedDecodeConsole(const std::vector<std::pair<std::string, std::string>>& lines) {
  const std::string lineEnd = "\r\n";
  std::string out = Text(BannerDecodeMono) + lineEnd + lineEnd;
  for (const auto& [name, result] : lines) {
    // The name field is 50 bytes wide and always ends in at least one space.
    const std::size_t spaces = name.size() < 50 ? 50 - name.size() : 1;
    out += Text(ProgressDecode) + name + std::string(spaces, ' ') + result + lineEnd;
  }
  return out;
}

std::vector<std::string> DirectoryNames(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Sorting is needed because directory_iterator order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  // The fixed seed makes the bytes reproducible; only the low 8 bits of each draw are kept.
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace adpcm
